// Summary answers of a given size, laid out as the web access writes them:
// the four lists with line breaks and tabs, an entity and Hangul in the texts.
// Shared by the native parser benchmark and the Windows summary benchmark.
#pragma once

#include <string>

namespace bench {

inline std::wstring Number(int n) { return std::to_wstring(n); }

// One entry of each kind per step; `firstId` moves the window of identifiers.
inline std::wstring MakeSummaryEntries(int perKind, int firstId = 1) {
  std::wstring mail, calendar, board, approval;
  for (int i = 0; i < perKind; ++i) {
    const std::wstring id = Number(firstId + i);
    mail += L"\t\t<e><id>" + id + L"</id><from>Kim &lt;kim@example.com&gt;</from><subject>Weekly report \uBCA8 " + id +
            L"</subject></e>\r\n";
    calendar += L"\t\t<e><id>" + id + L"</id><subject>Design review &amp; planning, room 4 \uD68C\uC758 " + id +
                L"</subject></e>\r\n";
    board += L"\t\t<e><bid>" + id + L"</bid><btid>7</btid><bname>Notices</bname><writer>Park Jiwoo</writer></e>\r\n";
    approval += L"\t\t<e><apdid>" + id + L"</apdid><appid>3</appid><subject>Travel request " + id +
                L"</subject><drafter>Lee</drafter></e>\r\n";
  }
  return L"<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<summary>\r\n\t<mail>\r\n" + mail +
         L"\t</mail>\r\n\t<calendar>\r\n" + calendar + L"\t</calendar>\r\n\t<board>\r\n" + board +
         L"\t</board>\r\n\t<approval>\r\n" + approval + L"\t</approval>\r\n</summary>\r\n";
}

}  // namespace bench
