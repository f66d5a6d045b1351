// The hold rule in the running program: the settings in Wine's registry, the
// real string table, and a clock and system state that the test moves.
#include "ui/attention_gate.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "common/registry.h"
#include "settings/notifier_config.h"
#include "win32/profile.h"

namespace {

// Drives CAttentionGate with a fake clock and system state and checks when items are held and what
// is handed back afterwards. Tests set a pause, quiet hours or a busy system, offer items through
// HoldIfNeeded, move the source on and collect with TakeCatchUp. The gate works on the settings
// behind GetConfig, so tests read or change the pause there, while StoredPause shows what reached
// the registry.
constexpr long long kStart = 1'800'000'000;

// Keeps absolute time and the local second of the day as separate fields. Advance moves both by
// the same amount; setting one directly would let them drift apart.
class CFakeSource : public CAttentionSource {
 public:
  long long Now() const override { return m_nNow; }
  int LocalSecondOfDay() const override { return m_nSecondOfDay; }
  attention::SystemState SystemState() const override {
    // Counted so that a test can prove the system was not asked. The field is mutable because this
    // method is const.
    ++m_nQueries;
    return m_state;
  }
  void Advance(long long seconds) {
    m_nNow += seconds;
    m_nSecondOfDay = static_cast<int>((m_nSecondOfDay + seconds) % attention::kSecondsPerDay);
  }

  long long m_nNow = kStart;
  int m_nSecondOfDay = 14 * 3600;
  attention::SystemState m_state = attention::SystemState::kAccepts;
  mutable int m_nQueries = 0;
};

std::optional<DWORD> StoredPause() {
  return testreg::ReadDword(HKEY_CURRENT_USER, win32::ProfileKeyPath() + L"\\Config", L"Pause Until");
}

NotifyItem Item(int kind, int count, const wchar_t* text = L"one by one") {
  return NotifyItem{text, L"kim@example.com", kind, count};
}

class AttentionGateTest : public testing::Test {
 protected:
  void SetUp() override {
    win32::SetRegistryKey(L"Zentro");
    Clean();
    GetConfig()->LoadSettings();
  }
  void TearDown() override { Clean(); }
  static void Clean() {
    DestroyConfig();
    testreg::DeleteProgramState();
  }
  // Must be declared before the gate, which keeps working with its address: members are built in
  // this order and destroyed in reverse.
  CFakeSource m_source;
  CAttentionGate m_gate{&m_source};
};

TEST_F(AttentionGateTest, BusySystemHoldsAndOneCatchUpFollowsTheErrorsAfter) {
  m_source.m_state = attention::SystemState::kPresentation;
  EXPECT_EQ(m_gate.Current(), attention::Hold::kSystemBusy);
  EXPECT_TRUE(m_gate.HoldIfNeeded(Item(NOTIFY_MAIL, 3)));
  EXPECT_TRUE(m_gate.HoldIfNeeded(Item(NOTIFY_ERROR, 1, L"[kim@example.com] Wrong password")));
  EXPECT_TRUE(m_gate.HoldIfNeeded(Item(NOTIFY_APPROVAL, 1)));
  EXPECT_FALSE(m_gate.HoldIfNeeded(Item(NOTIFY_SUMMARY, 1)));  // asked for: shown
  EXPECT_TRUE(m_gate.TakeCatchUp().empty());                   // still busy
  EXPECT_EQ(m_gate.StatusText(), L"");                         // not the user's choice: no line

  m_source.m_state = attention::SystemState::kAccepts;
  const std::vector<NotifyItem> items = m_gate.TakeCatchUp();
  // Three items were held and two come back: the mails and the approval merge into one catch-up
  // with their counts, and the error follows as an item of its own with its text unchanged.
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].m_strText, L"[kim@example.com]\nArrived while you were busy: 3 mails, 1 approval document.");
  EXPECT_EQ(items[0].m_nKind, NOTIFY_CATCHUP);
  EXPECT_EQ(items[1].m_strText, L"[kim@example.com] Wrong password");
  EXPECT_EQ(items[1].m_nKind, NOTIFY_ERROR);
  EXPECT_TRUE(m_gate.TakeCatchUp().empty());
  EXPECT_FALSE(m_gate.HoldIfNeeded(Item(NOTIFY_MAIL, 1)));
}

TEST_F(AttentionGateTest, PauseIsStoredAtOnceAndEndsByTheClock) {
  m_gate.PauseFor(3600);
  EXPECT_EQ(StoredPause(), static_cast<DWORD>(kStart + 3600));
  EXPECT_TRUE(m_gate.IsPaused());
  EXPECT_EQ(m_gate.StatusText(), L"Paused until 15:00");
  EXPECT_TRUE(m_gate.HoldIfNeeded(Item(NOTIFY_MAIL, 1)));
  // The program looks again at the stored end, or sooner at its limit.
  EXPECT_EQ(m_gate.SecondsToNextChange(attention::kSecondsPerDay), 3600);
  EXPECT_EQ(m_gate.SecondsToNextChange(600), 600);

  m_source.Advance(3599);
  EXPECT_EQ(m_gate.Current(), attention::Hold::kPaused);
  // One second of the 3600 is left, which is less than the limit of 600, so the smaller number
  // wins.
  EXPECT_EQ(m_gate.SecondsToNextChange(600), 1);
  EXPECT_TRUE(m_gate.TakeCatchUp().empty());
  m_source.Advance(1);
  // The clock now stands exactly at the stored end, and the pause already counts as over: the end
  // is exclusive.
  const std::vector<NotifyItem> items = m_gate.TakeCatchUp();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].m_strText, L"[kim@example.com]\nArrived while paused: 1 mail.");
  // The pause that ended is gone from the registry too.
  EXPECT_EQ(StoredPause(), 0u);
  EXPECT_EQ(GetConfig()->m_nPauseUntil, 0);

  m_gate.PauseUntilMorning();  // at 15:00: 17 hours
  // The clock started at 14:00 and has moved 3600 seconds. From 15:00 it is 9 hours to midnight
  // and 8 more to 08:00, so 17.
  EXPECT_EQ(GetConfig()->m_nPauseUntil, m_source.m_nNow + 17 * 3600);
  EXPECT_EQ(m_gate.PauseEndText(), L"08:00");
  m_gate.Resume();
  EXPECT_FALSE(m_gate.IsPaused());
  EXPECT_EQ(StoredPause(), 0u);
  EXPECT_EQ(m_gate.StatusText(), L"");
}

TEST_F(AttentionGateTest, APauseFarAheadIsCutToSevenDaysAndStoredSo) {
  GetConfig()->m_nPauseUntil = kStart + 40 * attention::kSecondsPerDay;  // the clock was set back
  // Asking for the current hold is enough to shorten the pause, both in the settings object and in
  // the registry.
  EXPECT_EQ(m_gate.Current(), attention::Hold::kPaused);
  EXPECT_EQ(GetConfig()->m_nPauseUntil, kStart + attention::kMaxPauseSeconds);
  EXPECT_EQ(StoredPause(), static_cast<DWORD>(kStart + attention::kMaxPauseSeconds));
}

TEST_F(AttentionGateTest, QuietHoursHoldWithoutAskingTheSystemAndSayUntilWhen) {
  CNotifierConfig* config = GetConfig();
  config->m_bQuietHours = 1;
  // Quiet hours are minutes of the day: 780 to 870 here. The fake clock stands at 14:00, minute
  // 840, so 30 minutes remain.
  config->m_nQuietStart = 13 * 60;
  config->m_nQuietEnd = 14 * 60 + 30;
  m_source.m_state = attention::SystemState::kBusy;
  EXPECT_EQ(m_gate.Current(), attention::Hold::kQuietHours);
  EXPECT_EQ(m_source.m_nQueries, 0);
  EXPECT_EQ(m_gate.StatusText(), L"Quiet hours until 14:30");
  EXPECT_EQ(m_gate.SecondsToNextChange(attention::kSecondsPerDay), 30 * 60);
  EXPECT_EQ(m_source.m_nQueries, 0);
  EXPECT_TRUE(m_gate.HoldIfNeeded(Item(NOTIFY_ARTICLE, 2)));

  // Quiet hours over while the system is busy: still held, the lead keeps
  // what held the first item.
  m_source.Advance(30 * 60);
  // At 14:30 sharp quiet hours are over, so now the system's state decides.
  EXPECT_EQ(m_gate.Current(), attention::Hold::kSystemBusy);
  EXPECT_TRUE(m_gate.TakeCatchUp().empty());
  m_source.m_state = attention::SystemState::kAccepts;
  const std::vector<NotifyItem> items = m_gate.TakeCatchUp();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].m_strText, L"[kim@example.com]\nArrived during quiet hours: 2 articles.");
}

}  // namespace
