// The tests' FaultPoint, linked into pennrove_fault_points, a copy of the program:
// the run ends at once at the step that PENNROVE_FAULT_AT counts (1 for the first),
// running no destructor and flushing nothing, as if it were killed there.
#include <cstdlib>

#include "signature/fault_point.h"

namespace signature {

void FaultPoint() {
  static int steps = 0;
  const char* at = std::getenv("PENNROVE_FAULT_AT");
  if (at != nullptr && ++steps == std::atoi(at)) std::_Exit(137);
}

}  // namespace signature
