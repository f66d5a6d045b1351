// The scheduling decision of the polling schedule, free of any clock or thread.
#include "core/poll_schedule.h"

#include <climits>

namespace poll {

int EffectiveInterval(int interval) { return interval < 1 ? kDefaultInterval : interval; }

Step NextStep(TPollState& state, Wake wake, bool checkEnabled, int interval) {
  switch (wake) {
    case Wake::kCheckNow:
      state.m_nCounter = 1;
      break;
    case Wake::kTimeout:
      // Four thousand years of uptime would overflow; start the count over
      // rather than step into undefined behaviour.
      state.m_nCounter = state.m_nCounter == INT_MAX ? 1 : state.m_nCounter + 1;
      break;
  }
  if (!checkEnabled) {
    state.m_nTimeoutMs = kMinuteWaitMs;
    return Step::kWaitAgain;
  }
  if (state.m_nCounter == 1 || state.m_nCounter % EffectiveInterval(interval) == 0) {
    state.m_nTimeoutMs = kAfterCheckWaitMs;
    return Step::kCheck;
  }
  state.m_nTimeoutMs = kMinuteWaitMs;
  return Step::kWaitAgain;
}

}  // namespace poll
