// The hold rule applied to the running program; see attention_gate.h.
#include "ui/attention_gate.h"

#include "res/resource.h"
#include "settings/notifier_config.h"
#include "win32/resources.h"
#include "win32/user_state.h"

namespace {

// Decides whether a notification may be shown now and keeps the ones that may not. HoldIfNeeded
// asks Current and stores a held item with its reason; TakeCatchUp asks again later and turns the
// store into catch-up items once nothing holds. The pause lives in the settings object, and its
// changes here go through SetPauseEnd, which also saves them. Since Current may make such a
// change, it belongs on the user-interface thread, the one that writes the option fields.
attention::TQuietHours QuietHours(const CNotifierConfig& config) {
  return {config.m_bQuietHours != 0, config.m_nQuietStart, config.m_nQuietEnd};
}

}  // namespace

long long CAttentionSource::Now() const { return win32::UnixNow(); }
int CAttentionSource::LocalSecondOfDay() const { return win32::LocalSecondOfDay(); }
attention::SystemState CAttentionSource::SystemState() const { return win32::QueryUserNotificationState(); }

attention::TCatchUpFormats LoadCatchUpFormats() {
  attention::TCatchUpFormats f;
  f.m_strLeadPaused = win32::LoadResString(IDS_CATCHUP_PAUSED);
  f.m_strLeadQuiet = win32::LoadResString(IDS_CATCHUP_QUIET);
  f.m_strLeadBusy = win32::LoadResString(IDS_CATCHUP_BUSY);
  f.m_strMailOne = win32::LoadResString(IDS_CATCHUP_MAIL_ONE);
  f.m_strMailMany = win32::LoadResString(IDS_CATCHUP_MAIL_MANY);
  f.m_strAppointmentOne = win32::LoadResString(IDS_CATCHUP_APPOINTMENT_ONE);
  f.m_strAppointmentMany = win32::LoadResString(IDS_CATCHUP_APPOINTMENT_MANY);
  f.m_strArticleOne = win32::LoadResString(IDS_CATCHUP_ARTICLE_ONE);
  f.m_strArticleMany = win32::LoadResString(IDS_CATCHUP_ARTICLE_MANY);
  f.m_strApprovalOne = win32::LoadResString(IDS_CATCHUP_APPROVAL_ONE);
  f.m_strApprovalMany = win32::LoadResString(IDS_CATCHUP_APPROVAL_MANY);
  f.m_strSeparator = win32::LoadResString(IDS_CATCHUP_SEPARATOR);
  return f;
}

// Without a source the pointer leads to the gate's own m_system, so a copied gate would still
// point into the original.
CAttentionGate::CAttentionGate(const CAttentionSource* source) : m_source(source ? source : &m_system) {}

attention::Hold CAttentionGate::Current() {
  CNotifierConfig* config = GetConfig();
  // Read once, so that the pause check and the decision use the same instant.
  const long long now = m_source->Now();
  // Comes back as 0 when no pause counts any more. Only a differing value is stored below, so
  // repeated calls do not write to the registry each time.
  const long long pause = attention::EffectivePauseEnd(now, config->m_nPauseUntil);
  // An end that passed, or one further than the cap, is stored as it counts.
  if (pause != config->m_nPauseUntil) SetPauseEnd(pause);
  // Quiet hours are kept in minutes after midnight: 14:30:59 is second 52259, which gives minute
  // 870, or 14:30.
  const int minute = m_source->LocalSecondOfDay() / 60;
  // The system is asked only when nothing of the user's own choosing holds.
  const attention::TQuietHours quiet = QuietHours(*config);
  if (pause != 0 || attention::InQuietHours(quiet, minute)) {
    // The neutral state is passed because the pause or the quiet hours already settle the answer.
    return attention::Decide(now, minute, pause, quiet, attention::SystemState::kAccepts);
  }
  return attention::Decide(now, minute, pause, quiet, m_source->SystemState());
}

bool CAttentionGate::HoldIfNeeded(const NotifyItem& item) {
  if (item.m_nKind == NOTIFY_SUMMARY) return false;
  const attention::Hold hold = Current();
  if (hold == attention::Hold::kDeliver) return false;
  m_held.Add(item, hold);
  return true;
}

std::vector<NotifyItem> CAttentionGate::TakeCatchUp() {
  // The empty test comes first and spares the system query. While something still holds, the items
  // stay stored for a later call.
  if (m_held.Empty() || Current() != attention::Hold::kDeliver) return {};
  std::vector<NotifyItem> items = attention::ComposeCatchUp(m_held, LoadCatchUpFormats());
  // Only after composing, which reads the store.
  m_held.Clear();
  return items;
}

// Counts from now and replaces a running pause instead of adding to it.
void CAttentionGate::PauseFor(long long seconds) { SetPauseEnd(m_source->Now() + seconds); }

void CAttentionGate::PauseUntilMorning() {
  SetPauseEnd(m_source->Now() + attention::SecondsToNextMorning(m_source->LocalSecondOfDay()));
}

void CAttentionGate::Resume() { SetPauseEnd(0); }

// Judges the stored end without clearing it, unlike Current.
bool CAttentionGate::IsPaused() const {
  return attention::EffectivePauseEnd(m_source->Now(), GetConfig()->m_nPauseUntil) != 0;
}

long long CAttentionGate::SecondsToNextChange(long long limit) const {
  const CNotifierConfig* config = GetConfig();
  return attention::SecondsToNextChange(m_source->Now(), m_source->LocalSecondOfDay(), config->m_nPauseUntil,
                                        QuietHours(*config), limit);
}

std::wstring CAttentionGate::PauseEndText() const {
  const long long now = m_source->Now();
  const long long end = attention::EffectivePauseEnd(now, GetConfig()->m_nPauseUntil);
  if (end == 0) return {};
  // The local time of the end, as far from the local time now as the end is from now.
  const long long second = m_source->LocalSecondOfDay() + (end - now);
  // The remainder carries an end past midnight into the next day: 23:30 plus three hours is second
  // 95400, minute 1590, which becomes 150, or 02:30.
  return attention::ClockText(static_cast<int>((second / 60) % attention::kMinutesPerDay));
}

std::wstring CAttentionGate::StatusText() {
  // Current runs first and may correct the stored end, which PauseEndText then reads.
  switch (Current()) {
    case attention::Hold::kPaused:
      return win32::FormatResString(IDS_PAUSED_UNTIL, PauseEndText().c_str());
    case attention::Hold::kQuietHours:
      return win32::FormatResString(IDS_QUIET_UNTIL, attention::ClockText(GetConfig()->m_nQuietEnd).c_str());
    // A busy system gives no text either, as the user did not choose it.
    default:
      return {};
  }
}

void CAttentionGate::SetPauseEnd(long long end) {
  CNotifierConfig* config = GetConfig();
  // Set before SavePause, which takes no argument and writes what the settings object holds.
  config->m_nPauseUntil = end;
  config->SavePause();
}
