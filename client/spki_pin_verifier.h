#pragma once
// The daemon's certificate is made on the user's server and no authority vouches for it, so a
// daemon connection trusts one fact only: the SHA-256 of the certificate's public key (the pin).

#include <memory>
#include <optional>
#include <string>
#include <string_view>

typedef struct ssl_ctx_st SSL_CTX;
typedef struct ssl_st SSL;

namespace zorvan::client {

// SHA-256 of the SubjectPublicKeyInfo of a DER certificate, exactly as encoded inside it, as 64
// lowercase hex digits. On failure the text "certificate is not valid X.509: " and the reason.
struct SpkiDigest {
  std::string hex;    // set on success
  std::string error;  // set on failure
};
SpkiDigest spki_sha256_hex(std::string_view certificate_der);

// Why the verifier refused a certificate. Only a key that differs from the pin means "another
// server"; a certificate that cannot be read is a plain transport failure.
struct PinRefusal {
  enum class Kind { mismatch, unreadable };
  Kind kind = Kind::mismatch;
  std::string text;
};

class SpkiPinVerifier {
 public:
  // The pin is lower-cased and otherwise kept as given: a stray space or line break never matches.
  explicit SpkiPinVerifier(std::string pin);
  static std::shared_ptr<const SpkiPinVerifier> make(std::string pin);

  const std::string& expected_spki_sha256() const { return expected_spki_sha256_; }

  // The judgement of one end-entity certificate: empty when accepted, else the refusal.
  // Chain, name, validity dates and revocation are deliberately not looked at.
  std::optional<PinRefusal> check(std::string_view leaf_der) const;
  // The same judgement for the encoding of a certificate the TLS stack has already parsed.
  std::optional<PinRefusal> check_parsed(std::string_view leaf_der) const;

  // Makes this verifier the only judge of server certificates on ctx (the TLS stack's own chain,
  // host-name and date checks are replaced, its handshake-signature checks stay). The verifier
  // must outlive ctx and every connection made from it.
  void install(SSL_CTX* ctx) const;

  // The refusal that this verifier left on one connection during its handshake, if any.
  static std::optional<PinRefusal> refusal_of(SSL* ssl);

 private:
  std::optional<PinRefusal> judge(const SpkiDigest& got) const;
  std::string expected_spki_sha256_;
};

}  // namespace zorvan::client
