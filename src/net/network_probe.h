// Whether the machine's network can reach a server, asked before each
// request and while offline every few seconds. The system sends no word when
// the network goes or comes (under Wine its change notifications never fire),
// so it is asked; InternetGetConnectedState answers the same on Windows and
// under Wine (there: an IPv4 default route with a gateway). A server on this
// machine needs no network. The scenarios' program links another answer: a
// file named "offline" beside the program takes the network away.
#pragma once

#include <string>

bool NetworkReaches(const std::wstring& url);
