#pragma once
// Server certificates made at test time (once per process) for the TLS stand-ins. All are
// self-signed; what differs is the key, the validity period and the names.

#include <string>

namespace zorvan::test {

enum class TestCert {
  key_a,             // key A, valid now, names 127.0.0.1, ::1 and localhost
  key_a_expired,     // key A, expired yesterday
  key_a_wrong_name,  // key A, names only wrong-name.invalid
  key_b,             // key B (another EC key), valid, right names
  key_rsa,           // an RSA 2048 key, valid, right names
};

struct CertMaterial {
  std::string cert_pem;
  std::string key_pem;
  std::string cert_der;
  std::string spki_sha256;  // 64 lowercase hex digits, computed by OpenSSL's own re-encoding
  std::string spki_sha256_base64;  // the same digest in base64 (curl's --pinnedpubkey form)
};

const CertMaterial& test_cert(TestCert which);

}  // namespace zorvan::test
