// The request deadline and the pause at a check's end of the program that
// links this file: 25 s and 3 s, unless the build asks for others for its
// tests.
#include <array>
#include <cstddef>

#include "core/poll_schedule.h"
#include "net/polling_worker.h"
#include "net/web_request.h"

#ifndef DEVOVIZA_REQUEST_DEADLINE_MS
#define DEVOVIZA_REQUEST_DEADLINE_MS 25000
#endif
#ifndef DEVOVIZA_CHECK_END_PAUSE_MS
#define DEVOVIZA_CHECK_END_PAUSE_MS poll::kCheckEndDelayMs
#endif

namespace {

constexpr unsigned long kDeadlineMs = DEVOVIZA_REQUEST_DEADLINE_MS;
constexpr unsigned long kPauseMs = DEVOVIZA_CHECK_END_PAUSE_MS;

using Marker = std::array<char, 96>;

constexpr Marker LinkedTimesMarker() {
  Marker text{};
  std::size_t at = 0;
  const auto put = [&](const char* part) {
    while (*part) text[at++] = *part++;
  };
  const auto number = [&](unsigned long value) {
    char digits[20] = {};
    int count = 0;
    do {
      digits[count++] = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value);
    while (count) text[at++] = digits[--count];
  };
  put("DEVOVIZA-LINKED-TIMES request-deadline-ms=");
  number(kDeadlineMs);
  put(" check-end-pause-ms=");
  number(kPauseMs);
  return text;
}

}  // namespace

const unsigned long CWebRequest::kRequestDeadlineMs = kDeadlineMs;
const unsigned kCheckEndPauseMs = kPauseMs;

// The same two values as text in the built file, so that a test can read what
// a built program carries (tests/net/linked_times.py).
extern const Marker kDevovizaLinkedTimes;
constinit const Marker kDevovizaLinkedTimes = LinkedTimesMarker();
