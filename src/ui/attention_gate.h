// Whether notifications reach the user now, and what they missed: the pause
// chosen in the tray menu (kept in the settings), the quiet hours of the
// Notification page and the system's busy states decide; held items are
// counted, and when nothing holds any longer they come back as one catch-up
// notification per account followed by the held error items.
#pragma once

#include <string>
#include <vector>

#include "core/attention.h"
#include "core/notify_item.h"

// The system's side of the rule; tests replace it to move the clock or make
// the user busy.
class CAttentionSource {
 public:
  virtual ~CAttentionSource() = default;
  virtual long long Now() const;  // seconds since 1970, UTC
  virtual int LocalSecondOfDay() const;
  virtual attention::SystemState SystemState() const;
};

class CAttentionGate {
 public:
  // source: not owned; null for the system itself.
  explicit CAttentionGate(const CAttentionSource* source = nullptr);

  // What holds notifications now. A pause that is over is cleared from the
  // settings on the way.
  attention::Hold Current();

  // Keeps item for the catch-up when something holds now; false (nothing
  // kept) when it may be shown. An account summary the user asked for is
  // never held.
  bool HoldIfNeeded(const NotifyItem& item);
  // Keeps item for the catch-up whatever holds (for items already queued).
  void Keep(const NotifyItem& item, attention::Hold reason) { m_held.Add(item, reason); }
  // The catch-up, when nothing holds now and something was held; the held
  // items are forgotten then.
  std::vector<NotifyItem> TakeCatchUp();
  bool HasHeld() const { return !m_held.Empty(); }

  void PauseFor(long long seconds);
  void PauseUntilMorning();
  void Resume();
  bool IsPaused() const;
  // Seconds until the pause or quiet hours next change what holds, at most
  // limit; see attention::SecondsToNextChange.
  long long SecondsToNextChange(long long limit) const;
  // "Paused until 14:30", "Quiet hours until 07:00", or empty while nothing
  // of the user's choosing holds.
  std::wstring StatusText();
  // The local "HH:MM" of the pause's end; empty without a pause.
  std::wstring PauseEndText() const;

 private:
  void SetPauseEnd(long long end);

  CAttentionSource m_system;
  const CAttentionSource* m_source;
  attention::CHeldNotifications m_held;
};

// The catch-up formats of the interface language's string table.
attention::TCatchUpFormats LoadCatchUpFormats();
