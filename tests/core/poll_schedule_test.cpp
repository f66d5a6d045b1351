// The polling schedule as a pure function: when a timed check is
// due and what is waited for after each decision.
#include "core/poll_schedule.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Checks the schedule's decisions on a simulated clock in milliseconds, without real waiting. The
// timed cases go through a driver that calls NextStep after each wait, takes the next time-out
// from the TPollState kept between calls and collects the moments when checks start; actual and
// expected times are then compared as text. The other tests call the functions directly: one
// follows the time-out and counter through a fixed sequence of calls, the other tries intervals
// around the lower bound.
constexpr long long At(int minutes, int seconds) { return (minutes * 60LL + seconds) * 1000; }

// Lists of these must be in ascending atMs, since the driver walks them once and stops at the
// first later one.
struct Event {
  long long atMs;
  enum Kind { kCheckNow, kOn, kOff } kind;
};

// Drives the schedule the way the sheet does, on a virtual clock: a wait lasts
// its time-out unless a check-now request ends it first; a check lasts its
// requests plus the 3-second sleep, and a check-now request made meanwhile
// stays pending for the next wait, like the auto-reset event. Returns the
// start times of the checks up to untilMs.
std::vector<long long> CheckStarts(int interval, bool on, const std::vector<Event>& events, long long untilMs,
                                   long long requestMs = 0) {
  poll::TPollState state;
  long long now = 0;
  size_t next = 0;
  bool pending = false;
  auto apply = [&](long long t) {
    for (; next < events.size() && events[next].atMs <= t; ++next) {
      switch (events[next].kind) {
        case Event::kCheckNow:
          pending = true;
          break;
        case Event::kOn:
          on = true;
          break;
        case Event::kOff:
          on = false;
          break;
      }
    }
  };
  std::vector<long long> starts;
  for (;;) {
    long long wakeAt = now + state.m_nTimeoutMs;
    if (pending) {
      wakeAt = now;
    } else {
      // On and off events don't end a wait, so the search steps over them to the next check-now.
      for (size_t i = next; i < events.size(); ++i) {
        if (events[i].kind == Event::kCheckNow && events[i].atMs < wakeAt) {
          wakeAt = events[i].atMs;
          break;
        }
      }
    }
    now = wakeAt;
    // A check starting exactly at untilMs still counts.
    if (now > untilMs) break;
    apply(now);
    const poll::Wake wake = pending ? poll::Wake::kCheckNow : poll::Wake::kTimeout;
    // Cleared before the check runs, so that a request applied at its end survives for the next
    // wait.
    pending = false;
    if (poll::NextStep(state, wake, on, interval) == poll::Step::kCheck) {
      starts.push_back(now);
      now += requestMs + poll::kCheckEndDelayMs;
      apply(now);
    }
  }
  return starts;
}

// Seconds are not padded and milliseconds are dropped: 543000 gives "9:3 ". An empty list gives an
// empty string.
std::string Show(const std::vector<long long>& times) {
  std::string s;
  for (long long t : times) s += std::to_string(t / 60000) + ":" + std::to_string(t / 1000 % 60) + " ";
  return s;
}

// After the first or a manual check the next timed one comes interval - 1 minutes later: 0:03 plus
// the 3-second sleep and a 57-second wait is 1:03, and eight 60-second waits lead to 9:03.
TEST(PollSchedule, TimedChecksFollowTheInterval) {
  struct Case {
    const char* name;
    int interval;
    bool on;
    std::vector<Event> events;
    // Lengthens each check and so shifts the later ones: with 2000, 0:03 + 2 + 3 + 57 seconds
    // makes the next wake 1:05.
    long long requestMs;
    long long untilMs;
    std::vector<long long> expected;
  } cases[] = {
      {"interval 10", 10, true, {}, 0, At(30, 0), {At(0, 3), At(9, 3), At(19, 3), At(29, 3)}},
      {"each later by the checks' time", 10, true, {}, 2000, At(30, 0), {At(0, 3), At(9, 5), At(19, 7), At(29, 9)}},
      {"interval 1: every minute", 1, true, {}, 0, At(4, 0), {At(0, 3), At(1, 3), At(2, 3), At(3, 3)}},
      {"interval 2", 2, true, {}, 0, At(6, 0), {At(0, 3), At(1, 3), At(3, 3), At(5, 3)}},
      {"interval 0 is taken as 10", 0, true, {}, 0, At(20, 0), {At(0, 3), At(9, 3), At(19, 3)}},
      {"negative interval is taken as 10", -7, true, {}, 0, At(20, 0), {At(0, 3), At(9, 3), At(19, 3)}},
      {"checking off: no check", 10, false, {}, 0, At(60, 0), {}},
      {"manual check restarts the count",
       10,
       true,
       {{At(5, 30), Event::kCheckNow}},
       0,
       At(25, 0),
       {At(0, 3), At(5, 30), At(14, 30), At(24, 30)}},
      {"manual check at start", 10, true, {{0, Event::kCheckNow}}, 0, At(10, 0), {0, At(9, 0)}},
      {"requests during a check count as one and follow it at once",
       10,
       true,
       {{At(0, 4), Event::kCheckNow}, {At(0, 5), Event::kCheckNow}},
       0,
       At(10, 0),
       {At(0, 3), At(0, 6), At(9, 6)}},
      {"switched on mid-way: next multiple of the interval",
       10,
       false,
       {{At(25, 30), Event::kOn}},
       0,
       At(40, 0),
       {At(29, 3), At(39, 3)}},
      {"manual check while off only restarts the count",
       10,
       false,
       {{At(10, 0), Event::kCheckNow}, {At(12, 30), Event::kOn}},
       0,
       At(20, 0),
       {At(19, 0)}},
      {"switched off mid-way", 1, true, {{At(2, 30), Event::kOff}}, 0, At(10, 0), {At(0, 3), At(1, 3), At(2, 3)}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Show(CheckStarts(c.interval, c.on, c.events, c.untilMs, c.requestMs)), Show(c.expected)) << c.name;
  }
}

// The calls share one state, so their order matters.
TEST(PollSchedule, TimeOutsAfterEachDecision) {
  poll::TPollState state;
  EXPECT_EQ(state.m_nTimeoutMs, 3000u);
  EXPECT_EQ(poll::NextStep(state, poll::Wake::kTimeout, true, 10), poll::Step::kCheck);
  // Three seconds short of a minute, which the sleep ending a check makes up.
  EXPECT_EQ(state.m_nTimeoutMs, 57000u);
  EXPECT_EQ(poll::NextStep(state, poll::Wake::kTimeout, true, 10), poll::Step::kWaitAgain);
  EXPECT_EQ(state.m_nTimeoutMs, 60000u);
  // With checking off the request starts no check, yet the count is back at 1 afterwards.
  EXPECT_EQ(poll::NextStep(state, poll::Wake::kCheckNow, false, 10), poll::Step::kWaitAgain);
  EXPECT_EQ(state.m_nCounter, 1);
  EXPECT_EQ(state.m_nTimeoutMs, 60000u);
}

TEST(PollSchedule, IntervalBelowOneIsTheDefault) {
  EXPECT_EQ(poll::EffectiveInterval(0), 10);
  EXPECT_EQ(poll::EffectiveInterval(-1), 10);
  EXPECT_EQ(poll::EffectiveInterval(1), 1);
  EXPECT_EQ(poll::EffectiveInterval(60), 60);
}

}  // namespace
