// The product waits 25 s for an answer and 3 s at a check's end: the deadline
// object that DeVoviza.exe (and so the installer) links, whatever the tests'
// programs use.
#include <gtest/gtest.h>

#include "net/polling_worker.h"
#include "net/web_request.h"

TEST(ReleaseDeadline, TheProductGivesEveryRequestTwentyFiveSeconds) {
  EXPECT_EQ(CWebRequest::kRequestDeadlineMs, 25000u);
}

TEST(ReleaseDeadline, TheProductEndsEachCheckThreeSecondsAfterItsLastRequest) { EXPECT_EQ(kCheckEndPauseMs, 3000u); }
