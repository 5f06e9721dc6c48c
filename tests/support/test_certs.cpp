/*
 * Builds certificates and keys in memory with OpenSSL, either self-signed or signed by a test CA
 * that is itself made on first use. A request by kind looks in a cache and, on a miss, picks the
 * key, validity, names and issuer and has the certificate built, signed and exported as PEM, DER
 * and key pins. The CA, the keys and the cache last for the process and share one mutex, so
 * repeated requests return the same material.
 */
#include "tests/support/test_certs.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/sha.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>

namespace zorvan::test {

namespace {

struct PkeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;

void must(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("test certificate: ") + what);
}

Pkey make_ec_key() {
  Pkey key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
  must(key != nullptr, "EC key generation");
  return key;
}

Pkey make_rsa_key() {
  Pkey key(EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", static_cast<size_t>(2048)));
  must(key != nullptr, "RSA key generation");
  return key;
}

// Takes ownership of the BIO. The text is copied out first because data points into the BIO's own
// memory, which is gone after the free.
std::string bio_text(BIO* bio) {
  char* data = nullptr;
  long len = BIO_get_mem_data(bio, &data);
  std::string out(data, static_cast<std::size_t>(len));
  BIO_free(bio);
  return out;
}

// The test CA: signs the leaves that a client with ordinary verification trusts when it is given
// the CA as its only root.
struct Ca {
  Pkey key;
  X509* cert = nullptr;
  std::string pem;
};

// The two times are offsets in seconds from now, so a negative one lies in the past. Without an
// issuer the certificate is signed by its own key and names itself as issuer.
CertMaterial make_cert(EVP_PKEY* key, long not_before_s, long not_after_s, const char* cn, const char* san,
                       long serial, const Ca* issuer = nullptr) {
  X509* x = X509_new();
  must(x != nullptr, "X509_new");
  // The field counts from zero, so 2 means X.509 v3, the version that allows extensions such as
  // subjectAltName.
  X509_set_version(x, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(x), serial);
  X509_gmtime_adj(X509_getm_notBefore(x), not_before_s);
  X509_gmtime_adj(X509_getm_notAfter(x), not_after_s);
  X509_set_pubkey(x, key);
  X509_NAME* name = X509_get_subject_name(x);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(cn), -1, -1, 0);
  // Has to equal the CA's subject name, since verifiers find the issuer by that name.
  X509_set_issuer_name(x, issuer ? X509_get_subject_name(issuer->cert) : name);
  X509V3_CTX v3;
  X509V3_set_ctx_nodb(&v3);
  X509V3_set_ctx(&v3, issuer ? issuer->cert : x, x, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &v3, NID_subject_alt_name, san);
  must(ext != nullptr, "subjectAltName");
  X509_add_ext(x, ext, -1);
  X509_EXTENSION_free(ext);
  // Signing comes after every field and extension is set, because the signature covers them all.
  must(X509_sign(x, issuer ? issuer->key.get() : key, EVP_sha256()) > 0, "sign");

  CertMaterial m;
  BIO* b = BIO_new(BIO_s_mem());
  PEM_write_bio_X509(b, x);
  m.cert_pem = bio_text(b);
  b = BIO_new(BIO_s_mem());
  // No cipher is given, so the private key is written unencrypted and loads without a passphrase.
  PEM_write_bio_PrivateKey(b, key, nullptr, nullptr, 0, nullptr, nullptr);
  m.key_pem = bio_text(b);
  // Starting from null makes i2d_X509 allocate the buffer, which is why it is released with
  // OPENSSL_free after the copy.
  unsigned char* der = nullptr;
  int len = i2d_X509(x, &der);
  must(len > 0, "DER");
  m.cert_der.assign(reinterpret_cast<char*>(der), static_cast<std::size_t>(len));
  OPENSSL_free(der);

  // The pin through OpenSSL's own encoder, independent of the client's DER walk.
  unsigned char* spki = nullptr;
  // Only the public key structure is hashed, so certificates made from the same key have the same
  // pin whatever their names, dates or issuer.
  int spki_len = i2d_X509_PUBKEY(X509_get_X509_PUBKEY(x), &spki);
  must(spki_len > 0, "SPKI");
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(spki, static_cast<std::size_t>(spki_len), digest);
  OPENSSL_free(spki);
  static constexpr char hex[] = "0123456789abcdef";
  for (unsigned char c : digest) {
    // High half first: a byte 0xA7 gives "a" and then "7", and 32 bytes give 64 characters.
    m.spki_sha256 += hex[c >> 4];
    m.spki_sha256 += hex[c & 0x0F];
  }
  // 32 digest bytes encode to 44 characters plus the terminating null, 45 in all, which fits in
  // 64.
  unsigned char b64[64];
  int b64_len = EVP_EncodeBlock(b64, digest, SHA256_DIGEST_LENGTH);
  m.spki_sha256_base64.assign(reinterpret_cast<char*>(b64), static_cast<std::size_t>(b64_len));
  X509_free(x);
  return m;
}

// The caller must hold certs_mutex(), as nothing here locks.
const Ca& test_ca_locked() {
  static Ca ca;
  if (ca.cert) return ca;
  ca.key = make_ec_key();
  X509* x = X509_new();
  must(x != nullptr, "X509_new");
  X509_set_version(x, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(x), 100);
  X509_gmtime_adj(X509_getm_notBefore(x), -24 * 3600);
  X509_gmtime_adj(X509_getm_notAfter(x), 365 * 24 * 3600);
  X509_set_pubkey(x, ca.key.get());
  X509_NAME* name = X509_get_subject_name(x);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("zorvan test CA"), -1,
                             -1, 0);
  X509_set_issuer_name(x, name);
  X509V3_CTX v3;
  X509V3_set_ctx_nodb(&v3);
  X509V3_set_ctx(&v3, x, x, nullptr, nullptr, 0);
  // Without CA:TRUE and keyCertSign, verifiers would reject this certificate as the issuer of the
  // leaves.
  for (auto [nid, value] : {std::pair{NID_basic_constraints, "critical,CA:TRUE"},
                            std::pair{NID_key_usage, "critical,keyCertSign,cRLSign"}}) {
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &v3, nid, value);
    must(ext != nullptr, "CA extension");
    X509_add_ext(x, ext, -1);
    X509_EXTENSION_free(ext);
  }
  must(X509_sign(x, ca.key.get(), EVP_sha256()) > 0, "sign CA");
  BIO* b = BIO_new(BIO_s_mem());
  PEM_write_bio_X509(b, x);
  ca.pem = bio_text(b);
  // Set last, as it marks the CA as complete: if a step above throws, it stays null and the next
  // call starts again.
  ca.cert = x;
  return ca;
}

std::mutex& certs_mutex() {
  static std::mutex mutex;
  return mutex;
}

constexpr const char* right_names = "IP:127.0.0.1,IP:::1,DNS:localhost";
constexpr long day = 24 * 3600;

}  // namespace

const std::string& test_ca_pem() {
  std::lock_guard lock(certs_mutex());
  return test_ca_locked().pem;
}

// The reference stays valid after the lock is released, since entries are never erased and
// std::map does not move them on insertion.
const CertMaterial& test_cert(TestCert which) {
  static std::map<TestCert, CertMaterial> made;
  static Pkey key_a, key_b, key_rsa;
  std::lock_guard lock(certs_mutex());
  if (auto it = made.find(which); it != made.end()) return it->second;
  // Shared by every kind except key_b and key_rsa, so those certificates differ in names, dates or
  // issuer but keep one pin.
  if (!key_a) key_a = make_ec_key();
  CertMaterial m;
  switch (which) {
    case TestCert::key_a:
      m = make_cert(key_a.get(), -day, 365 * day, "zorvan-test-a", right_names, 1);
      break;
    case TestCert::key_a_expired:
      // Valid from 30 days ago until one day ago, so it has already expired while key and names
      // match the valid one.
      m = make_cert(key_a.get(), -30 * day, -day, "zorvan-test-a", right_names, 2);
      break;
    case TestCert::key_a_wrong_name:
      m = make_cert(key_a.get(), -day, 365 * day, "wrong-name.invalid", "DNS:wrong-name.invalid", 3);
      break;
    case TestCert::key_b:
      if (!key_b) key_b = make_ec_key();
      m = make_cert(key_b.get(), -day, 365 * day, "zorvan-test-b", right_names, 4);
      break;
    case TestCert::key_rsa:
      if (!key_rsa) key_rsa = make_rsa_key();
      m = make_cert(key_rsa.get(), -day, 365 * day, "zorvan-test-rsa", right_names, 5);
      break;
    case TestCert::ca_leaf:
      // Calls the locked variant directly because the mutex is already held here, and
      // test_ca_pem() would lock it a second time.
      m = make_cert(key_a.get(), -day, 365 * day, "localhost", right_names, 6, &test_ca_locked());
      break;
    case TestCert::ca_leaf_wrong_name:
      m = make_cert(key_a.get(), -day, 365 * day, "wrong-name.invalid", "DNS:wrong-name.invalid", 7,
                    &test_ca_locked());
      break;
  }
  return made.emplace(which, std::move(m)).first->second;
}

}  // namespace zorvan::test
