#pragma once
// Server certificates made at test time (once per process) for the TLS stand-ins. Most are
// self-signed; the ca_ ones are issued by a test CA. What differs is the key, the validity period,
// the names and the issuer.

#include <string>

namespace zorvan::test {

enum class TestCert {
  key_a,             // key A, valid now, names 127.0.0.1, ::1 and localhost
  key_a_expired,     // key A, expired yesterday
  key_a_wrong_name,  // key A, names only wrong-name.invalid
  key_b,             // key B (another EC key), valid, right names
  key_rsa,           // an RSA 2048 key, valid, right names
  ca_leaf,             // key A, issued by the test CA (test_ca_pem), right names
  ca_leaf_wrong_name,  // key A, issued by the test CA, names only wrong-name.invalid
};

struct CertMaterial {
  std::string cert_pem;
  std::string key_pem;
  std::string cert_der;
  std::string spki_sha256;  // 64 lowercase hex digits, computed by OpenSSL's own re-encoding
  std::string spki_sha256_base64;  // the same digest in base64 (curl's --pinnedpubkey form)
};

const CertMaterial& test_cert(TestCert which);

// The PEM of the test CA that issues the ca_leaf certificates: the trust anchor that a client
// with ordinary certificate verification is given in tests.
const std::string& test_ca_pem();

}  // namespace zorvan::test
