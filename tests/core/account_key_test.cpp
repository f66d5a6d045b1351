// Account identity: which e-mails and addresses name the same account, and
// what a stored address looks like.
#include "core/account_key.h"

#include <gtest/gtest.h>

namespace {

using account_key::CanonicalAddress;
using account_key::SameAccount;
using account_key::SameAddress;
using account_key::SameEmail;
using account_key::WithScheme;

// Checks the account_key functions with tables of literal inputs and expected results. The tests
// move from comparing addresses, through their canonical and stored forms, to e-mails, whole
// accounts and the recognition of local servers. Canonical form serves comparison and drops
// differences of spelling, while the stored form keeps what was typed, so the two sets of
// expectations differ on purpose.
TEST(AccountKey, AddressesCompareByWhatTheServerIs) {
  struct Case {
    const wchar_t* a;
    const wchar_t* b;
    bool same;
  } cases[] = {
      {L"http://gw.example.com", L"HTTP://GW.Example.COM", true},
      {L"https://gw.example.com", L"HTTPS://gw.example.com/", true},
      {L"http://gw.example.com:80", L"http://gw.example.com", true},
      {L"https://gw.example.com:443/", L"https://gw.example.com", true},
      {L"http://gw.example.com:", L"http://gw.example.com", true},
      {L"gw.example.com", L"http://gw.example.com", true},
      {L"http://gw.example.com//", L"http://gw.example.com", true},
      {L"http://gw.example.com/Veltaro/", L"http://GW.example.com/Veltaro", true},
      {L"http://[::1]:80", L"http://[::1]", true},
      {L"http://gw.example.com", L"https://gw.example.com", false},
      {L"http://gw.example.com:443", L"https://gw.example.com", false},
      {L"https://gw.example.com:80", L"http://gw.example.com", false},
      {L"http://gw.example.com:8080", L"http://gw.example.com", false},
      {L"http://gw1.example.com", L"http://gw2.example.com", false},
      {L"http://gw.example.com/Veltaro", L"http://gw.example.com/veltaro", false},
      {L"http://[::1]", L"http://[::2]", false},
  };
  for (const Case& c : cases) {
    // Both orders are tried, as the comparison must be symmetric. Default ports belong to their
    // scheme: 80 vanishes under http and 443 under https, but http on 443 is still not https. Host
    // case is ignored, path case is not.
    EXPECT_EQ(SameAddress(c.a, c.b), c.same) << c.a << L" / " << c.b;
    EXPECT_EQ(SameAddress(c.b, c.a), c.same) << c.b << L" / " << c.a;
  }
}

TEST(AccountKey, CanonicalAddressIsLowerCaseWithoutDefaults) {
  EXPECT_EQ(CanonicalAddress(L"HTTPS://GW.Example.com:443/"), L"https://gw.example.com");
  EXPECT_EQ(CanonicalAddress(L"127.0.0.1:8491"), L"http://127.0.0.1:8491");
  // Lower case reaches the scheme, the user part and the host, but stops at the path: "/A?x=Y"
  // keeps its capitals. Port 81 stays because it is not the default for http.
  EXPECT_EQ(CanonicalAddress(L"Http://Kim:Pw@GW:81/A?x=Y"), L"http://kim:pw@gw:81/A?x=Y");
  EXPECT_EQ(CanonicalAddress(L""), L"http://");
}

TEST(AccountKey, AStoredAddressKeepsItsFormAndGainsOnlyAMissingScheme) {
  struct Case {
    const wchar_t* typed;
    const wchar_t* stored;
  } cases[] = {
      {L"http://gw.example.com", L"http://gw.example.com"},
      {L"HTTP://gw.example.com", L"HTTP://gw.example.com"},
      {L"HTTPS://gw.example.com", L"HTTPS://gw.example.com"},
      {L"hTtPs://gw.example.com/", L"hTtPs://gw.example.com/"},
      {L"gw.example.com", L"http://gw.example.com"},
      {L"", L"http://"},
      {L"http:/gw.example.com", L"http://http:/gw.example.com"},
      {L"ftp://gw.example.com", L"http://ftp://gw.example.com"},
  };
  for (const Case& c : cases) EXPECT_EQ(WithScheme(c.typed), c.stored) << c.typed;
}

TEST(AccountKey, EmailsCompareWithoutLetterCaseOnly) {
  EXPECT_TRUE(SameEmail(L"Kim@Corp.Example", L"kim@corp.example"));
  // A trailing space makes a different e-mail, so callers that want it ignored must trim first.
  EXPECT_FALSE(SameEmail(L"kim@corp.example", L"kim@corp.example "));
  EXPECT_FALSE(SameEmail(L"kim@corp.example", L"kin@corp.example"));
  EXPECT_FALSE(SameEmail(L"", L"a"));
  // E-mail and address must both match, each by its own rule: here the case of the e-mail and the
  // final slash of the address are ignored.
  EXPECT_TRUE(SameAccount(L"KIM@x", L"HTTP://GW/", L"kim@x", L"http://gw"));
  EXPECT_FALSE(SameAccount(L"kim@x", L"http://gw1", L"kim@x", L"http://gw2"));
  EXPECT_FALSE(SameAccount(L"kim@x", L"http://gw", L"lee@x", L"http://gw"));
}

TEST(AccountKey, AServerOnThisMachineIsKnownByItsAddress) {
  for (const wchar_t* here : {L"http://127.0.0.1:8490", L"HTTP://LOCALHOST/", L"localhost:80", L"https://127.1.2.3",
                              L"http://[::1]:8080/x", L"http://user@127.0.0.1"}) {
    EXPECT_TRUE(account_key::IsOnThisMachine(here)) << here;
  }
  // Names that merely begin like a local address must not match: "127.0.0.1.example.com" is a host
  // name that can point anywhere, so a prefix test would not be enough.
  for (const wchar_t* there : {L"http://gw.example.com", L"http://localhost.example.com", L"http://10.0.0.1",
                               L"http://[::2]", L"http://127.example.com", L"http://127.0.0.1.example.com"}) {
    EXPECT_FALSE(account_key::IsOnThisMachine(there)) << there;
  }
}

}  // namespace
