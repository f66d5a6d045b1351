// Opens a web address in the browser the user chose on the options page:
// Edge through its protocol, Internet Explorer, Chrome or Firefox through the
// program their "App Paths" key names, anything else through the system's
// handler for the address. Failures of the shell are reported in a message
// box with fixed English text; there is no result.
#pragma once

#include <string>

// url: complete and escaped. browserChoice: the WebBrowser setting as stored.
void LaunchBrowser(const std::wstring& url, const std::wstring& browserChoice);

// The program of a lower-cased choice from its "App Paths" key, or empty.
std::wstring FindBrowserExecutable(const std::wstring& lowerChoice);

// When path is empty, fills it with the default web browser's program (the
// http open command reduced to its path); returns path.
std::wstring& GetDefaultBrowserPath(std::wstring& path);

namespace browser {

enum class Route { kEdge, kInternetExplorer, kChrome, kFirefox, kSystemHandler };

// The choice lower-cased and compared whole with the four known keys.
Route ClassifyChoice(const std::wstring& browserChoice);

// A shell command line reduced to its program's path: the text between the
// first two double quotes when it starts with one, else the text before the
// first blank after its last backslash; kept whole when neither applies.
std::wstring CommandToPath(const std::wstring& command);

// The address as one quoted command-line argument that a browser reads back
// unchanged: it cannot end the quotes, add a switch or bring a second
// argument along (quotes, control characters and a leading '-' are
// percent-encoded; backslashes before the closing quote are doubled).
std::wstring QuoteAddressArgument(const std::wstring& url);

}  // namespace browser
