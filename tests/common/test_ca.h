// Trust in the tests' own certificate authority, made fresh by the simulator
// for each run: added to the current user's "Root" store of the Wine prefix the
// test runs in, and removed again afterwards. The machine's own trust store is
// never touched.
#pragma once

#include <string>

namespace testca {

// der: the authority's certificate in DER form. Adding replaces an equal
// certificate already there; removing one that is not there succeeds.
bool Trust(const std::string& der);
bool Distrust(const std::string& der);
// Whether the prefix's store holds it, as a fresh look at the registry shows.
bool IsTrusted(const std::string& der);

}  // namespace testca
