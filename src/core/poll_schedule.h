// The polling schedule as a pure function: given what ended the last
// wait, whether checking is on and the interval, decide whether to check now
// and how long the next wait lasts. Whole minutes are counted by waits: the
// 3-second sleep at the end of a check plus the 57-second wait after it make
// one minute, every other wait is a minute by itself. No Win32 header here,
// so the schedule is tested natively without waiting minutes.
#pragma once

namespace poll {

constexpr unsigned kFirstWaitMs = 3000;        // first check about 3 s after start
constexpr unsigned kAfterCheckWaitMs = 57000;  // with the check's 3-second sleep: one minute
constexpr unsigned kMinuteWaitMs = 60000;
constexpr unsigned kCheckEndDelayMs = 3000;  // sleep between the last request and the end message
constexpr int kDefaultInterval = 10;

// What ended a wait.
enum class Wake { kTimeout, kCheckNow };

// What comes next.
enum class Step {
  kWaitAgain,  // wait again with TPollState::m_nTimeoutMs
  kCheck,      // run a check, then wait with TPollState::m_nTimeoutMs
};

struct TPollState {
  int m_nCounter = 0;                    // minutes since the last manual check or start
  unsigned m_nTimeoutMs = kFirstWaitMs;  // time-out of the next wait
};

// An interval below 1 minute (0 or negative from the registry) is taken as
// the default; it never reaches the divisibility test.
int EffectiveInterval(int interval);

// Advances the state for one ended wait and says what comes next. A manual
// check restarts the count at 1; minutes count on while checking is off.
Step NextStep(TPollState& state, Wake wake, bool checkEnabled, int interval);

}  // namespace poll
