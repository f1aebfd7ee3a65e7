// The program's own FaultPoint: no step is ever a fault. This object file is the only
// one of its library that defines the function, so a program that links another
// definition before the library (the tests' copy of the program) takes that one.
#include "signature/fault_point.h"

namespace signature {

void FaultPoint() {}

}  // namespace signature
