// Typing into a time control of two fields, driven through a model of the
// control as it behaves on its own: a field keeps its last two digits typed,
// Right moves to the other field.
#include "core/time_typing.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using time_typing::Action;
using time_typing::CTimeTyping;
using time_typing::Key;

struct TModelControl {
  std::string m_fields[2] = {"00", "00"};
  std::string m_typed;  // digits typed into the current field
  int m_nField = 0;

  void Digit(char c) {
    m_typed += c;
    if (m_typed.size() > 2) m_typed.erase(0, m_typed.size() - 2);
    m_fields[m_nField] = std::string(2 - m_typed.size(), '0') + m_typed;
  }
  void Next() {
    m_nField = 1 - m_nField;
    m_typed.clear();
  }
};

// Keys as a user types them: digits, ':', '>' for Right, '|' for a click into
// the hours field. Returns the control's "HH:MM" afterwards, the selected
// field in brackets.
std::string Typed(const std::string& keys) {
  TModelControl control;
  CTimeTyping typing;
  for (char c : keys) {
    if (c == '|') {
      typing.Take(Key::kOther);
      control.m_nField = 0;
      control.m_typed.clear();
      continue;
    }
    const Key key = c == '>' ? Key::kNextField : c >= '0' && c <= '9' ? Key::kDigit : Key::kSeparator;
    switch (typing.Take(key)) {
      case Action::kPass:
        if (key == Key::kDigit) control.Digit(c);
        if (key == Key::kNextField) control.Next();
        break;
      case Action::kPassThenNext:
        control.Digit(c);
        control.Next();
        break;
      case Action::kNext:
        control.Next();
        break;
      case Action::kSwallow:
        break;
    }
  }
  const auto shown = [&](int field) {
    return control.m_nField == field ? "[" + control.m_fields[field] + "]" : control.m_fields[field];
  };
  return shown(0) + ":" + shown(1);
}

TEST(TimeTypingTest, WhatIsTypedIsWhatTheFieldsHold) {
  const struct {
    const char* keys;
    const char* shown;
  } cases[] = {
      {"2200", "22:[00]"},                          // four digits in a row end in the minutes
      {"22:00", "22:[00]"},                         // with the separator
      {"22>00", "22:[00]"},                         // two digits and Right, as the control alone wants it
      {"22:>00", "22:[00]"},                        // both
      {"7:30", "07:[30]"},                          // one digit, then the separator
      {"7>30", "07:[30]"},                          // one digit, then Right: the control's own move
      {"0730", "07:[30]"},    {"22:5", "22:[05]"},  // one digit in the minutes
      {"223015", "22:[15]"},                        // more digits stay in the minutes, which keep the last two
      {"2215|07", "07:[15]"},                       // a click into the hours begins a new time
      {"22:::00", "22:[00]"},                       // separators with nothing typed do nothing
      {"22>>", "[22]:00"},                          // a second Right is the user's own: back to the hours
  };
  for (const auto& c : cases) EXPECT_EQ(Typed(c.keys), c.shown) << c.keys;
}

}  // namespace
