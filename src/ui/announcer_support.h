// The announcer's ties to the running program: the clock and the system's
// busy state it decides by, and its texts from the string table of the
// interface language.
#pragma once

#include "core/announcer.h"
#include "core/summary_outcome.h"

// The clock of the system and what the shell says of the user.
class CSystemWorld : public announcer::CWorld {
 public:
  int64_t Now() const override;
  int SecondOfDay() const override;
  uint64_t TickMs() const override;
  account_status::TStamp Stamp() const override;
  attention::SystemState SystemState() const override;
  int64_t UtcOffsetAt(int64_t utc) const override;
  bool NetworkOnline() const override;
};

// The notification formats of the interface language's string table.
TSummaryFormats LoadSummaryFormats();
attention::TCatchUpFormats LoadCatchUpFormats();
// Every text the announcer composes from.
announcer::TTexts LoadAnnouncerTexts();
