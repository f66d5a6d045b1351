// Adds and removes the test authority in the current user's "Root" store.
#include "common/test_ca.h"

#include <windows.h>
// After windows.h, which it needs.
#include <wincrypt.h>

namespace testca {
namespace {

// The registry part of the store alone: deleting through the whole system
// store reports success under Wine but leaves the registry entry in place.
struct Store {
  HCERTSTORE h = ::CertOpenStore(CERT_STORE_PROV_SYSTEM_REGISTRY_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, L"Root");
  ~Store() {
    if (h) ::CertCloseStore(h, 0);
  }
  Store() = default;
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;
};

const BYTE* Bytes(const std::string& der) { return reinterpret_cast<const BYTE*>(der.data()); }

// The store's own copy of der, or null; the caller frees or deletes it.
PCCERT_CONTEXT Find(HCERTSTORE store, const std::string& der) {
  PCCERT_CONTEXT wanted = ::CertCreateCertificateContext(X509_ASN_ENCODING, Bytes(der), static_cast<DWORD>(der.size()));
  if (!wanted) return nullptr;
  PCCERT_CONTEXT found = ::CertFindCertificateInStore(store, X509_ASN_ENCODING, 0, CERT_FIND_EXISTING, wanted, nullptr);
  ::CertFreeCertificateContext(wanted);
  return found;
}

}  // namespace

bool Trust(const std::string& der) {
  Store root;
  return root.h &&
         ::CertAddEncodedCertificateToStore(root.h, X509_ASN_ENCODING, Bytes(der), static_cast<DWORD>(der.size()),
                                            CERT_STORE_ADD_REPLACE_EXISTING, nullptr) != FALSE;
}

bool Distrust(const std::string& der) {
  Store root;
  if (!root.h) return false;
  // Deleting frees the found context.
  PCCERT_CONTEXT found = Find(root.h, der);
  return !found || ::CertDeleteCertificateFromStore(found) != FALSE;
}

bool IsTrusted(const std::string& der) {
  Store root;
  PCCERT_CONTEXT found = root.h ? Find(root.h, der) : nullptr;
  if (found) ::CertFreeCertificateContext(found);
  return found != nullptr;
}

}  // namespace testca
