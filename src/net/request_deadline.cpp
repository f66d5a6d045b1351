// The request deadline and the pause at a check's end of the program that
// links this file: 25 s and 3 s, unless the build asks for others for its
// tests.
#include "core/poll_schedule.h"
#include "net/polling_worker.h"
#include "net/web_request.h"

#ifndef DEVOVIZA_REQUEST_DEADLINE_MS
#define DEVOVIZA_REQUEST_DEADLINE_MS 25000
#endif
#ifndef DEVOVIZA_CHECK_END_PAUSE_MS
#define DEVOVIZA_CHECK_END_PAUSE_MS poll::kCheckEndDelayMs
#endif

const unsigned long CWebRequest::kRequestDeadlineMs = DEVOVIZA_REQUEST_DEADLINE_MS;
const unsigned kCheckEndPauseMs = DEVOVIZA_CHECK_END_PAUSE_MS;
