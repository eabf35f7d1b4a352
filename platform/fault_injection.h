// Test hooks that make a platform call fail on demand, for failures that
// cannot be staged with files under the system root. Nothing arms them in
// the program itself, so every armed point is a test's doing.
#ifndef PLATFORM_FAULT_INJECTION_H_
#define PLATFORM_FAULT_INJECTION_H_

enum T_FAULT_POINT {
  FAULT_EXECUTE_COMMAND_LINE,
  FAULT_OPEN_COMMAND_LINE_PIPE,
  FAULT_WAIT_CHILD_PROCESS,
  FAULT_IS_FILE_SYSTEM_READONLY,
  FAULT_FORK_DETACHED_CHILD,
  // System calls newer than the oldest kernel the program runs on (Linux
  // 3.10): the armed call fails with ENOSYS, as on such a kernel.
  FAULT_GETRANDOM,
  FAULT_CLOSE_RANGE,
  FAULT_POINT_COUNT
};

// Arms `point`: its nth call from now on (1: the very next one) does no work,
// leaves every output argument as it is, and returns `result`. The point is
// disarmed after that call. nth 0 disarms it at once.
void Inject_Fault(T_FAULT_POINT point, int nth, int result = -1);

// Disarms every point.
void Clear_Faults();

// For the platform functions: true when this call is the armed one, with
// the result it must return stored in `result`.
bool Fault_Due(T_FAULT_POINT point, int& result);

#endif  // PLATFORM_FAULT_INJECTION_H_
