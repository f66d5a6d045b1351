#include "core/time_typing.h"

namespace time_typing {

Action CTimeTyping::Take(Key key) {
  switch (key) {
    case Key::kDigit:
      m_bMoved = false;
      if (++m_nDigits < 2) return Action::kPass;
      m_nDigits = 0;
      if (m_bAdvanced) return Action::kPass;  // the minutes of "2200": stay there
      m_bAdvanced = m_bMoved = true;
      return Action::kPassThenNext;
    case Key::kSeparator:
      if (m_nDigits == 0 || m_bAdvanced) {  // "22:" already moved on after "22"
        m_nDigits = 0;
        return Action::kSwallow;
      }
      m_nDigits = 0;
      m_bAdvanced = m_bMoved = true;
      return Action::kNext;
    case Key::kNextField:
      m_nDigits = 0;
      if (m_bMoved) {
        m_bMoved = false;
        return Action::kSwallow;
      }
      m_bAdvanced = true;  // the user's own move to the next field
      return Action::kPass;
    case Key::kOther:
      break;
  }
  m_nDigits = 0;
  m_bMoved = false;
  m_bAdvanced = false;
  return Action::kPass;
}

}  // namespace time_typing
