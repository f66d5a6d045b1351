// The product waits 25 s for an answer and 3 s at a check's end: the release
// deadline object, linked here as into DeVoviza.exe (linked_times.py reads the
// values from the built DeVoviza.exe itself).
#include <gtest/gtest.h>

#include "net/polling_worker.h"
#include "net/web_request.h"

TEST(ReleaseDeadline, TheProductGivesEveryRequestTwentyFiveSeconds) {
  EXPECT_EQ(CWebRequest::kRequestDeadlineMs, 25000u);
}

TEST(ReleaseDeadline, TheProductEndsEachCheckThreeSecondsAfterItsLastRequest) { EXPECT_EQ(kCheckEndPauseMs, 3000u); }
