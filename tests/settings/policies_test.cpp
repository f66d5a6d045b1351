// The administrator's policies against Wine's real registry: machine over
// user over the user's own value, unusable values ignored with a log line,
// the user's value untouched and back once the policy goes; and the
// administrative template in installer/policy/ naming exactly what the
// program reads, with texts in both languages.
#include "settings/policies.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/registry.h"
#include "settings/notifier_config.h"
#include "win32/profile.h"

namespace {

// Writes policy values into both registry hives and checks what ReadPolicies makes of them, how
// CNotifierConfig applies the result, and whether the template files agree with PolicyDefinitions.
// A table drives the precedence and validation cases; the other tests follow settings or stored
// accounts through loading and saving. Everything shares the live registry and the one object
// behind GetConfig, so the fixture clears both around each test, and a test that changes policies
// midway destroys that object and loads a new one.
const std::wstring kPolicyKey = kPolicyKeyPath;

// One value to write under the policy key of either hive. The type selects the payload: REG_DWORD
// takes m_nNumber, every other type takes m_szText, and the field not selected is ignored.
struct TValue {
  HKEY m_hHive;
  const wchar_t* m_szName;
  DWORD m_nType;
  DWORD m_nNumber;
  const wchar_t* m_szText;
};

class PoliciesTest : public testing::Test {
 protected:
  void SetUp() override {
    win32::SetRegistryKey(L"Zentro");
    Clean();
  }
  void TearDown() override { Clean(); }
  // Also runs between table rows and template policies, not just at both ends of a test. The
  // results of RegDeleteTreeW are dropped because a key that was never written is a normal case
  // here.
  static void Clean() {
    DestroyConfig();
    testreg::DeleteProgramState();
    ::RegDeleteTreeW(HKEY_LOCAL_MACHINE, kPolicyKeyPath);
    ::RegDeleteTreeW(HKEY_CURRENT_USER, kPolicyKeyPath);
  }
  // The ASSERT macros return from this helper only, which is why it must be void. After a failed
  // write the test is marked as failed, but its body goes on.
  static void Set(const TValue& v) {
    if (v.m_nType == REG_DWORD) {
      ASSERT_TRUE(testreg::WriteDword(v.m_hHive, kPolicyKey, v.m_szName, v.m_nNumber));
    } else {
      ASSERT_TRUE(testreg::WriteString(v.m_hHive, kPolicyKey, v.m_szName, v.m_szText, v.m_nType));
    }
  }
};

// An empty optional means that no policy is in force, which is different from a policy of zero or
// false: "the machine wins" expects false for CheckNewVersion, not nullopt. The last field counts
// the log lines expected for ignored values.
struct TCase {
  const char* m_szName;
  std::vector<TValue> m_listValues;
  std::optional<int> m_nMinInterval;
  std::optional<bool> m_bCheckNewVersion;
  std::optional<std::wstring> m_strUrl;
  bool m_bLocked;
  size_t m_nProblems;
};

// The numbers lie on both sides of the accepted interval range: 4 and 90 are refused, while 15, 20
// and 30 pass. In the last row the lock value is usable by itself but has no address to hold, so
// it is dropped without a log line and the one problem is the address.
const TCase kCases[] = {
    {"nothing set", {}, std::nullopt, std::nullopt, std::nullopt, false, 0},
    {"the user's policy alone",
     {{HKEY_CURRENT_USER, L"MinimumCheckInterval", REG_DWORD, 30, nullptr}},
     30,
     std::nullopt,
     std::nullopt,
     false,
     0},
    {"the machine wins",
     {{HKEY_CURRENT_USER, L"MinimumCheckInterval", REG_DWORD, 30, nullptr},
      {HKEY_LOCAL_MACHINE, L"MinimumCheckInterval", REG_DWORD, 15, nullptr},
      {HKEY_CURRENT_USER, L"CheckNewVersion", REG_DWORD, 1, nullptr},
      {HKEY_LOCAL_MACHINE, L"CheckNewVersion", REG_DWORD, 0, nullptr}},
     15,
     false,
     std::nullopt,
     false,
     0},
    {"an unusable machine value leaves the user's",
     {{HKEY_LOCAL_MACHINE, L"MinimumCheckInterval", REG_DWORD, 90, nullptr},
      {HKEY_CURRENT_USER, L"MinimumCheckInterval", REG_DWORD, 20, nullptr}},
     20,
     std::nullopt,
     std::nullopt,
     false,
     1},
    {"wrong type and out of range are ignored",
     {{HKEY_LOCAL_MACHINE, L"CheckNewVersion", REG_SZ, 0, L"0"},
      {HKEY_LOCAL_MACHINE, L"MinimumCheckInterval", REG_DWORD, 4, nullptr},
      {HKEY_LOCAL_MACHINE, L"WebAccessUrl", REG_DWORD, 1, nullptr}},
     std::nullopt,
     std::nullopt,
     std::nullopt,
     false,
     3},
    {"an address and its lock",
     {{HKEY_LOCAL_MACHINE, L"WebAccessUrl", REG_SZ, 0, L"https://gw.corp.example"},
      {HKEY_LOCAL_MACHINE, L"LockWebAccessUrl", REG_DWORD, 1, nullptr}},
     std::nullopt,
     std::nullopt,
     L"https://gw.corp.example",
     true,
     0},
    {"no web address, so no lock either",
     {{HKEY_LOCAL_MACHINE, L"WebAccessUrl", REG_SZ, 0, L"file:///c:/x"},
      {HKEY_LOCAL_MACHINE, L"LockWebAccessUrl", REG_DWORD, 1, nullptr}},
     std::nullopt,
     std::nullopt,
     std::nullopt,
     false,
     1},
};

TEST_F(PoliciesTest, MachineOverUserAndUnusableValuesIgnoredWithALogLine) {
  for (const TCase& c : kCases) {
    SCOPED_TRACE(c.m_szName);
    // Rows must not see each other's values. The user's 20 from the fourth row would otherwise
    // turn up in the fifth, where the machine's 4 is refused and nothing is expected.
    Clean();
    for (const TValue& v : c.m_listValues) Set(v);
    std::vector<std::wstring> problems;
    const TPolicies p = ReadPolicies(problems);
    EXPECT_EQ(p.m_nMinCheckInterval, c.m_nMinInterval);
    EXPECT_EQ(p.m_bCheckNewVersion, c.m_bCheckNewVersion);
    EXPECT_EQ(p.m_strWebAccessUrl, c.m_strUrl);
    EXPECT_EQ(p.m_bLockWebAccessUrl, c.m_bLocked);
    EXPECT_EQ(problems.size(), c.m_nProblems);
    // Searching backwards from position 0 can match at the very start only, so this is a prefix
    // test that yields 0 or npos.
    for (const std::wstring& line : problems) EXPECT_EQ(line.rfind(L"Policy ", 0), 0u) << line;
  }
}

TEST_F(PoliciesTest, APolicyHoldsTheSettingAndTheUsersOwnValueComesBackWhenItGoes) {
  const std::wstring config = testreg::kEnglishProgramKey + L"\\Config";
  // The stored values 10, 1 and 1 all differ from what the policies below impose (30, 0 and 0), so
  // each later check shows which side it came from.
  ASSERT_TRUE(testreg::WriteDword(HKEY_CURRENT_USER, config, L"Check Interval", 10));
  ASSERT_TRUE(testreg::WriteDword(HKEY_CURRENT_USER, config, L"Check New Version", 1));
  ASSERT_TRUE(testreg::WriteDword(HKEY_CURRENT_USER, config, L"Notify Style", 1));
  Set({HKEY_LOCAL_MACHINE, L"MinimumCheckInterval", REG_DWORD, 30, nullptr});
  // This one goes to the user's hive and its neighbours to the machine's, so one load has to
  // combine both.
  Set({HKEY_CURRENT_USER, L"CheckNewVersion", REG_DWORD, 0, nullptr});
  Set({HKEY_LOCAL_MACHINE, L"NotificationStyle", REG_DWORD, 0, nullptr});

  CNotifierConfig* held = GetConfig();
  held->LoadSettings();
  // The policy is a minimum, not a fixed value: the stored 10 lies below 30 and is raised to it.
  EXPECT_EQ(held->m_nCheckInterval, 30);
  EXPECT_EQ(held->m_bCheckNewVersion, 0);
  EXPECT_EQ(held->m_nNotifyStyle, CNotifierConfig::kNotifyPopup);
  // A page applies what it shows: the user's own values stay as they were.
  held->SaveSettings();
  // The object held 30, 0 and popup when it was saved. Saving therefore has to tell a value a
  // policy imposed from one the user chose; writing the fields as they stand would lose the 10 for
  // good.
  EXPECT_EQ(testreg::ReadDword(HKEY_CURRENT_USER, config, L"Check Interval"), 10u);
  EXPECT_EQ(testreg::ReadDword(HKEY_CURRENT_USER, config, L"Check New Version"), 1u);
  EXPECT_EQ(testreg::ReadDword(HKEY_CURRENT_USER, config, L"Notify Style"), 1u);
  // A longer interval the user chooses under the minimum is the user's.
  held->m_nCheckInterval = 45;
  held->SaveSettings();
  EXPECT_EQ(testreg::ReadDword(HKEY_CURRENT_USER, config, L"Check Interval"), 45u);

  // The loaded object has the policies already applied, so a new one is needed to see the registry
  // without them. The pointer in held is not used after this.
  DestroyConfig();
  ::RegDeleteTreeW(HKEY_LOCAL_MACHINE, kPolicyKeyPath);
  ::RegDeleteTreeW(HKEY_CURRENT_USER, kPolicyKeyPath);
  CNotifierConfig* free = GetConfig();
  free->LoadSettings();
  EXPECT_EQ(free->m_nCheckInterval, 45);
  EXPECT_EQ(free->m_bCheckNewVersion, 1);
  EXPECT_EQ(free->m_nNotifyStyle, CNotifierConfig::kNotifyWindows);
}

TEST_F(PoliciesTest, NewAccountsStartWithThePolicysAddressThenTheInstallersAndALockAllowsNoOther) {
  CNotifierConfig* config = GetConfig();
  config->LoadSettings();
  EXPECT_EQ(config->NewAccountUrl(), L"http://");
  EXPECT_TRUE(config->AddressAllowed(L"http://anything.example"));
  DestroyConfig();

  ASSERT_TRUE(testreg::WriteString(HKEY_CURRENT_USER, CNotifierConfig::kPresetKeyPath, CNotifierConfig::kPresetUrlValue,
                                   L"http://gw.preset.example"));
  config = GetConfig();
  config->LoadSettings();
  EXPECT_EQ(config->NewAccountUrl(), L"http://gw.preset.example");
  DestroyConfig();

  // The preset written above is still in the registry, so the policy's address has to win over it
  // and not merely fill a gap.
  Set({HKEY_LOCAL_MACHINE, L"WebAccessUrl", REG_SZ, 0, L"https://gw.corp.example"});
  // The lock comes from the user's hive and the address from the machine's: the two are read
  // separately and still work together.
  Set({HKEY_CURRENT_USER, L"LockWebAccessUrl", REG_DWORD, 1, nullptr});
  config = GetConfig();
  config->LoadSettings();
  EXPECT_EQ(config->NewAccountUrl(), L"https://gw.corp.example");
  // The comparison looks past the case of scheme and host, the explicit port 443, which is the
  // default for https, and the trailing slash.
  EXPECT_TRUE(config->AddressAllowed(L"HTTPS://GW.corp.example:443/"));
  EXPECT_FALSE(config->AddressAllowed(L"https://gw.other.example"));
  ::RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Zentro\\Veltaro7 Notifier\\Setup");
}

// Stored accounts at other servers use the locked address while the lock
// stands (one that would repeat another is left out); the registry keeps
// what the user stored.
TEST_F(PoliciesTest, UnderALockStoredAccountsUseTheLockedAddressAndKeepTheirOwn) {
  const std::wstring key = testreg::kEnglishProgramKey;
  // Matches the three sections user00 to user02 written below.
  ASSERT_TRUE(testreg::WriteDword(HKEY_CURRENT_USER, key + L"\\Config", L"Login Count", 3));
  // With the locked address in place of their own, these become kim, lee and lee at one server.
  // The third then repeats the second and is left out, so two logins remain.
  const wchar_t* accounts[][2] = {{L"http://old.example", L"kim@corp.example"},
                                  {L"https://gw.corp.example", L"lee@corp.example"},
                                  {L"http://other.example", L"lee@corp.example"}};
  for (int i = 0; i < 3; ++i) {
    const std::wstring section = key + L"\\user0" + std::to_wstring(i);
    ASSERT_TRUE(testreg::WriteString(HKEY_CURRENT_USER, section, L"URL", accounts[i][0]));
    ASSERT_TRUE(testreg::WriteString(HKEY_CURRENT_USER, section, L"User", accounts[i][1]));
  }
  Set({HKEY_LOCAL_MACHINE, L"WebAccessUrl", REG_SZ, 0, L"https://gw.corp.example"});
  Set({HKEY_LOCAL_MACHINE, L"LockWebAccessUrl", REG_DWORD, 1, nullptr});
  CNotifierConfig* config = GetConfig();
  config->LoadSettings();
  std::list<TLoginConfig> logins;
  config->CopyLogins(logins);
  std::vector<std::wstring> seen;
  for (const TLoginConfig& login : logins) seen.push_back(login.m_strURL + L" " + login.m_strUser);
  EXPECT_EQ(seen, (std::vector<std::wstring>{L"https://gw.corp.example kim@corp.example",
                                             L"https://gw.corp.example lee@corp.example"}));
  EXPECT_EQ(testreg::ReadString(HKEY_CURRENT_USER, key + L"\\user00", L"URL"), L"http://old.example");
}

// -- the administrative template ----------------------------------------------

std::string ReadSource(const std::string& relative) {
  std::ifstream in(std::string(DEVOVIZA_SOURCE_DIR) + "/" + relative, std::ios::binary);
  std::stringstream text;
  // A file that could not be opened inserts nothing, so the result is an empty string. The callers
  // check for that before they search the text, as an empty text would simply match nothing.
  text << in.rdbuf();
  return text.str();
}

// The pattern needs a capture group, since group 1 is what gets collected. The set makes an id
// that is used several times count once.
std::set<std::string> Matches(const std::string& text, const std::string& pattern) {
  std::set<std::string> found;
  const std::regex re(pattern);
  for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator(); ++it)
    found.insert((*it)[1].str());
  return found;
}

// Checks both directions: each policy in the template must be among the definitions, and the
// number of names seen must reach the number of definitions.
TEST_F(PoliciesTest, TheTemplateNamesWhatTheProgramReadsWithTextsInBothLanguages) {
  const std::string admx = ReadSource("installer/policy/DeVoviza.admx");
  ASSERT_FALSE(admx.empty());
  // Each policy: its value's name and registry type as the template writes them.
  const std::regex policyRe(R"re(<policy name="(\w+)"[^>]*key="([^"]+)"([^>]*)>([\s\S]*?)</policy>)re");
  std::set<std::wstring> seen;
  for (auto it = std::sregex_iterator(admx.begin(), admx.end(), policyRe); it != std::sregex_iterator(); ++it) {
    // Named copies are needed because the smatch below keeps iterators into the string it
    // searched. The third group begins after the key attribute, so a valueName is found there only
    // if it follows the key.
    const std::string name = (*it)[1], key = (*it)[2], attributes = (*it)[3], body = (*it)[4];
    SCOPED_TRACE(name);
    EXPECT_EQ(std::wstring(key.begin(), key.end()), kPolicyKey);
    std::smatch m;
    std::string valueName;
    // Stays REG_DWORD for switches, decimals and enums; only a text element changes it. If neither
    // search matches, valueName stays empty and the comparison with the name fails.
    DWORD type = REG_DWORD;
    if (std::regex_search(attributes, m, std::regex(R"re(valueName="(\w+)")re"))) {
      valueName = m[1];  // a switch: enabledValue / disabledValue decimals
    } else if (std::regex_search(body, m, std::regex(R"re(<(text|decimal|enum) [^>]*valueName="(\w+)")re"))) {
      valueName = m[2];
      if (m[1] == "text") type = REG_SZ;
    }
    ASSERT_EQ(valueName, name) << "the policy and its value share one name";
    // Widening char by char is correct for ASCII, which is what the name pattern is meant to
    // match.
    const std::wstring wide(name.begin(), name.end());
    const auto& defs = PolicyDefinitions();
    const auto def =
        std::find_if(defs.begin(), defs.end(), [&](const TPolicyDefinition& d) { return wide == d.m_szName; });
    // Must stop the test here, because def is dereferenced from the next line on.
    ASSERT_NE(def, defs.end()) << "the program reads no such value";
    EXPECT_EQ(def->m_nType, type);
    // Policies whose body states no limits, such as switches, skip this comparison.
    if (std::regex_search(body, m, std::regex(R"re(minValue="(\d+)" maxValue="(\d+)")re"))) {
      EXPECT_EQ(def->m_nMin, std::stoul(m[1]));
      EXPECT_EQ(def->m_nMax, std::stoul(m[2]));
    }
    // Written as the template writes it, the program takes it.
    Clean();
    // The upper limit itself has to be accepted, so the range includes its end. For a text policy
    // Set ignores this number and writes the address.
    const DWORD number = def->m_nMax;
    Set({HKEY_LOCAL_MACHINE, def->m_szName, type, number, L"https://gw.corp.example"});
    std::vector<std::wstring> problems;
    ReadPolicies(problems);
    EXPECT_TRUE(problems.empty());
    seen.insert(wide);
  }
  // Comparing sizes is enough, because each name in the set was already found among the
  // definitions.
  EXPECT_EQ(seen.size(), PolicyDefinitions().size()) << "every value the program reads is in the template";

  const std::set<std::string> strings = Matches(admx, R"re(\$\(string\.(\w+)\))re");
  const std::set<std::string> presentations = Matches(admx, R"re(\$\(presentation\.(\w+)\))re");
  for (const char* language : {"en-US", "ko-KR"}) {
    SCOPED_TRACE(language);
    const std::string adml = ReadSource(std::string("installer/policy/") + language + "/DeVoviza.adml");
    ASSERT_FALSE(adml.empty());
    const std::set<std::string> defined = Matches(adml, R"re(<string id="(\w+)">)re");
    for (const std::string& id : strings) EXPECT_TRUE(defined.count(id)) << id;
    // The loop above names each missing id; this comparison also catches a text that the template
    // never refers to.
    EXPECT_EQ(defined, strings) << "no text without a use";
    const std::set<std::string> shown = Matches(adml, R"re(<presentation id="(\w+)">)re");
    EXPECT_EQ(shown, presentations);
  }
}

}  // namespace
