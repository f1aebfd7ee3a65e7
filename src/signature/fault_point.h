// FaultPoint marks each step of the stage-and-swap (every rename, every write that
// matters for crash safety). The program itself does nothing there. Tests link a copy
// of the program with an implementation of their own (tests/support/fault_point_at.cpp)
// that ends the run at a chosen step as if it were killed, so that every step can be
// tested for old-or-new where no tracer can stop a run (Windows).
#pragma once

namespace signature {

void FaultPoint();

}  // namespace signature
