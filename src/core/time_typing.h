// Typing a time into a control of two-digit fields (hours, minutes) the way
// people type it. Such a control keeps only a field's last two digits and
// stays in the field, so "2200" or "22:00" typed into the hours would leave
// 00 there. This decides, key by key, when to move on to the next field: once
// per time typed, after the first field's second digit or at a separator
// typed after a digit, so that "2200" ends in the minutes. A move to the next
// field right after one made here (the user's own habit of pressing Right
// after two digits) is not made twice. A click, the focus or a navigation key
// begins a new time.
#pragma once

namespace time_typing {

enum class Key {
  kDigit,      // 0-9
  kSeparator,  // ':' '.' or a space
  kNextField,  // Right arrow
  kOther,      // any other key that moves or changes, a click, the focus coming or going
};

enum class Action {
  kPass,          // the control handles the key as it would
  kPassThenNext,  // the control takes the digit, then the next field is selected
  kNext,          // the key itself is not given to the control; the next field is selected
  kSwallow,       // the key is not given to the control and nothing happens
};

class CTimeTyping {
 public:
  Action Take(Key key);

 private:
  int m_nDigits = 0;         // digits typed into the current field
  bool m_bMoved = false;     // the last thing that happened was a move made here
  bool m_bAdvanced = false;  // this time's move to the next field was made
};

}  // namespace time_typing
