// The one place that loads the "one"/"many" texts of the four kinds: the
// string table holds them as pairs in kind order (mail, appointment, article,
// approval), "one" first, from the first id on. Any record with the eight
// fields named so takes them: the catch-up's and the connection test's.
#pragma once

#include <windows.h>

#include "win32/resources.h"

template <typename Formats>
void LoadKindCountTexts(UINT mailOneId, Formats& formats) {
  std::wstring* fields[] = {&formats.m_strMailOne,         &formats.m_strMailMany,    &formats.m_strAppointmentOne,
                            &formats.m_strAppointmentMany, &formats.m_strArticleOne,  &formats.m_strArticleMany,
                            &formats.m_strApprovalOne,     &formats.m_strApprovalMany};
  for (UINT i = 0; i < 8; ++i) *fields[i] = win32::LoadResString(mailOneId + i);
}
