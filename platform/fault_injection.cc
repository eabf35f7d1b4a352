/*
 * Keeps a countdown and a result for each fault point: Inject_Fault arms a point, and Fault_Due
 * counts its calls down and hands back the stored result on the call that reaches zero.
 */
#include "platform/fault_injection.h"

namespace {

struct T_FAULT {
  int m_nCountdown;  // calls left until the failing one; 0: disarmed
  int m_nResult;
};

T_FAULT g_faults[FAULT_POINT_COUNT];

}  // namespace

void Inject_Fault(T_FAULT_POINT point, int nth, int result) {
  // A negative nth disarms the point, as 0 does.
  g_faults[point].m_nCountdown = nth > 0 ? nth : 0;
  g_faults[point].m_nResult = result;
}

void Clear_Faults() {
  for (T_FAULT& fault : g_faults) fault.m_nCountdown = 0;
}

bool Fault_Due(T_FAULT_POINT point, int& result) {
  T_FAULT& fault = g_faults[point];
  // With nth 2, the first call leaves 1 and returns false; the second reaches 0 and returns true,
  // which leaves the point disarmed.
  if (fault.m_nCountdown == 0 || --fault.m_nCountdown != 0) return false;
  result = fault.m_nResult;
  return true;
}
