// The request deadline of the program that links this file: 25 s, unless the
// build asks for another one for its tests.
#include "net/web_request.h"

#ifndef DEVOVIZA_REQUEST_DEADLINE_MS
#define DEVOVIZA_REQUEST_DEADLINE_MS 25000
#endif

const unsigned long CWebRequest::kRequestDeadlineMs = DEVOVIZA_REQUEST_DEADLINE_MS;
