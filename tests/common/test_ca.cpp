// Adds and removes the test authority in the current user's "Root" store.
#include "common/test_ca.h"

#include <windows.h>
// After windows.h, which it needs.
#include <wincrypt.h>

namespace testca {
namespace {

struct Store {
  HCERTSTORE h = ::CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, L"Root");
  ~Store() {
    if (h) ::CertCloseStore(h, 0);
  }
  Store() = default;
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;
};

const BYTE* Bytes(const std::string& der) { return reinterpret_cast<const BYTE*>(der.data()); }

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
  PCCERT_CONTEXT wanted = ::CertCreateCertificateContext(X509_ASN_ENCODING, Bytes(der), static_cast<DWORD>(der.size()));
  if (!wanted) return false;
  // Deleting frees the found context; the one made here is freed by us.
  PCCERT_CONTEXT found =
      ::CertFindCertificateInStore(root.h, X509_ASN_ENCODING, 0, CERT_FIND_EXISTING, wanted, nullptr);
  bool ok = !found || ::CertDeleteCertificateFromStore(found) != FALSE;
  ::CertFreeCertificateContext(wanted);
  return ok;
}

}  // namespace testca
