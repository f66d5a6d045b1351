// Test helper: drives the web access simulator (tools/webaccess-sim) from a
// test binary under Wine, over WinINet. The simulator is started around the
// binary by scripts/with-sim, which exports its address.
#pragma once

#include <string>
#include <vector>

namespace sim {

// DEVOVIZA_SIM_URL and DEVOVIZA_SIM_DEAD_URL (empty when not set).
std::wstring Url();
std::wstring DeadUrl();

// One control request to /_sim/<nameAndQuery> with an optional JSON body.
// Returns the HTTP status (0 when the simulator could not be reached).
int Control(const wchar_t* method, const std::wstring& nameAndQuery, const std::string& json = {},
            std::string* body = nullptr);

void Reset();
void AddAccount(const std::string& user, const std::string& password);
// A fault for the route's next requests; options are extra JSON members, e.g. "\"seconds\": 40".
void SetFault(const std::string& route, const std::string& mode, const std::string& options = {});
// A fixed answer for the route: status, content type (empty: no header) and raw body bytes.
void SetAnswer(const std::string& route, int status, const std::string& contentType, const std::string& body);
void ClearFaults();
// One field of the latest request the simulator received (see simclient.py "last").
std::string Last(const std::string& route, const std::string& field);

// One request of the simulator's log.
struct TLoggedRequest {
  std::string m_strRoute;      // "summary", "update", ...
  std::string m_strTarget;     // path and query as sent
  std::string m_strAuthPlain;  // the decrypted "auth"; empty without one
  std::string m_strCheckFlag;
  std::string m_strTick;
  std::string m_strUser;  // the part of auth before "|"
};
// The requests the simulator received, oldest first: all, or one route's.
std::vector<TLoggedRequest> Log(const std::string& route = {});

// GET of an address with WinINet following redirects and keeping cookies, as
// a browser would; returns the status and the body.
int Fetch(const std::wstring& url, std::string& body);

// Extracts the content of <meta name="NAME" content="..."> from a page.
std::string Meta(const std::string& page, const std::string& name);

std::string Base64(const std::string& bytes);
std::string Narrow(const std::wstring& wide);

}  // namespace sim
