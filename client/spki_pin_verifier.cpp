/*
 * Accepts or refuses a server certificate by hashing its public key and comparing the hex with the
 * pin. During a full handshake OpenSSL calls verify_callback, which encodes the leaf back to DER
 * and passes it to check_parsed; a small DER walker finds the key bytes, SHA-256 digests them and
 * judge compares. A refusal is stored on the SSL object itself, where refusal_of reads it
 * afterwards. The verifier is not changed after construction, so connections share it without a
 * lock, and install must run before the handshakes it is to judge.
 */
#include "client/spki_pin_verifier.h"

#include <openssl/err.h>
#include <openssl/sha.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cctype>
#include <cstdint>

namespace zorvan::client {

namespace {

// One DER element: where it starts, where its content starts and where it ends.
struct DerElement {
  // Offsets count from the start of the whole DER text, not from the parent element.
  std::size_t start = 0, content = 0, end = 0;
  unsigned char tag = 0;
};

// Reads the element at pos inside [0, limit). Only what a certificate needs: single-byte tags,
// definite lengths of up to four bytes.
std::optional<DerElement> der_element(std::string_view der, std::size_t pos, std::size_t limit) {
  if (pos + 2 > limit) return std::nullopt;
  DerElement e;
  e.start = pos;
  e.tag = static_cast<unsigned char>(der[pos]);
  // Low five bits all set announce a tag that continues in further bytes.
  if ((e.tag & 0x1F) == 0x1F) return std::nullopt;
  std::size_t len = static_cast<unsigned char>(der[pos + 1]);
  std::size_t p = pos + 2;
  // Long form: the low seven bits count the length bytes that follow. 82 01 0A gives n = 2 and len
  // = 0x010A = 266; n = 0 is the indefinite form, which DER forbids.
  if (len & 0x80) {
    std::size_t n = len & 0x7F;
    if (n == 0 || n > 4 || p + n > limit) return std::nullopt;
    len = 0;
    for (std::size_t i = 0; i < n; ++i) len = (len << 8) | static_cast<unsigned char>(der[p + i]);
    p += n;
  }
  // The checks above keep p at or below limit, so this subtraction cannot wrap.
  if (len > limit - p) return std::nullopt;
  e.content = p;
  e.end = p + len;
  return e;
}

// The SubjectPublicKeyInfo inside Certificate ::= SEQUENCE { tbsCertificate SEQUENCE {
// [0] version OPTIONAL, serialNumber, signature, issuer, validity, subject,
// subjectPublicKeyInfo, ... }, ... }.
std::optional<std::string_view> spki_bytes(std::string_view der) {
  auto cert = der_element(der, 0, der.size());
  if (!cert || cert->tag != 0x30) return std::nullopt;
  auto tbs = der_element(der, cert->content, cert->end);
  if (!tbs || tbs->tag != 0x30) return std::nullopt;
  std::size_t pos = tbs->content;
  auto first = der_element(der, pos, tbs->end);
  if (!first) return std::nullopt;
  // A version 1 certificate has no such field: first is then the serial number, pos stays on it
  // and the loop skips it as its first element.
  if (first->tag == 0xA0) pos = first->end;  // explicit version
  for (int skip = 0; skip < 5; ++skip) {      // serial, signature, issuer, validity, subject
    auto e = der_element(der, pos, tbs->end);
    if (!e) return std::nullopt;
    pos = e->end;
  }
  auto spki = der_element(der, pos, tbs->end);
  if (!spki || spki->tag != 0x30) return std::nullopt;
  // The slice begins at the tag, not the content, because the pin covers the element's header too.
  // It is a view into der and lives only as long as that buffer.
  return der.substr(spki->start, spki->end - spki->start);
}

std::string openssl_reason() {
  // Takes the oldest queued error, then empties the queue so the rest cannot be blamed on a later
  // call.
  unsigned long code = ERR_get_error();
  ERR_clear_error();
  if (code == 0) return "unparseable DER";
  char buf[256];
  ERR_error_string_n(code, buf, sizeof buf);
  return buf;
}

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

int refusal_index() {
  // Registered once per process; OpenSSL runs the lambda when an SSL is freed, which releases the
  // refusal stored on it.
  static const int index = SSL_get_ex_new_index(
      0, nullptr, nullptr, nullptr,
      [](void*, void* ptr, CRYPTO_EX_DATA*, int, long, void*) { delete static_cast<PinRefusal*>(ptr); });
  return index;
}

void set_refusal(SSL* ssl, PinRefusal refusal) {
  int idx = refusal_index();
  // The slot owns its refusal, so an earlier one is deleted before being replaced.
  delete static_cast<PinRefusal*>(SSL_get_ex_data(ssl, idx));
  SSL_set_ex_data(ssl, idx, new PinRefusal(std::move(refusal)));
}

PinRefusal unreadable(std::string text) { return PinRefusal{PinRefusal::Kind::unreadable, std::move(text)}; }

// Returning 1 lets the handshake go on and 0 makes it fail; the reason travels separately, through
// the connection's slot.
int verify_callback(X509_STORE_CTX* store, void* arg) {
  auto* self = static_cast<const SpkiPinVerifier*>(arg);
  X509* leaf = X509_STORE_CTX_get0_cert(store);
  auto* ssl = static_cast<SSL*>(X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
  std::optional<PinRefusal> refusal;
  if (leaf == nullptr) {
    refusal = unreadable("cannot read the server certificate: no certificate presented");
  } else {
    // With a null pointer i2d_X509 allocates the buffer itself. The refusal owns its text, so the
    // buffer can be freed right after the check.
    unsigned char* der = nullptr;
    int len = i2d_X509(leaf, &der);
    if (len <= 0) {
      refusal = unreadable("cannot read the server certificate: " + openssl_reason());
    } else {
      refusal = self->check_parsed(std::string_view(reinterpret_cast<const char*>(der), static_cast<std::size_t>(len)));
      OPENSSL_free(der);
    }
  }
  if (!refusal) {
    X509_STORE_CTX_set_error(store, X509_V_OK);
    return 1;
  }
  if (ssl != nullptr) set_refusal(ssl, std::move(*refusal));
  X509_STORE_CTX_set_error(store, X509_V_ERR_APPLICATION_VERIFICATION);
  return 0;
}

}  // namespace

namespace {

// The digest of a certificate the TLS stack has already parsed: only the SubjectPublicKeyInfo
// bytes are located, since parsing the whole certificate again is what a handshake spends most
// of its time on with this TLS library.
SpkiDigest spki_sha256_hex_of_parsed(std::string_view certificate_der) {
  auto spki = spki_bytes(certificate_der);
  if (!spki) return {{}, "certificate is not valid X.509: no SubjectPublicKeyInfo"};
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(spki->data()), spki->size(), digest);
  static constexpr char hex[] = "0123456789abcdef";
  std::string out;
  out.reserve(64);
  // High nibble first: 0xAF gives "af", and 32 bytes give 64 digits.
  for (unsigned char b : digest) {
    out += hex[b >> 4];
    out += hex[b & 0x0F];
  }
  return {out, {}};
}

}  // namespace

SpkiDigest spki_sha256_hex(std::string_view certificate_der) {
  const auto* p = reinterpret_cast<const unsigned char*>(certificate_der.data());
  // Drops errors left by earlier calls, so openssl_reason reports this parse.
  ERR_clear_error();
  // The parse only proves the bytes are a certificate. It advances p, not certificate_der, so the
  // digest below still sees the input from its start.
  X509* cert = d2i_X509(nullptr, &p, static_cast<long>(certificate_der.size()));
  if (cert == nullptr) return {{}, "certificate is not valid X.509: " + openssl_reason()};
  X509_free(cert);
  return spki_sha256_hex_of_parsed(certificate_der);
}

SpkiPinVerifier::SpkiPinVerifier(std::string pin) : expected_spki_sha256_(lower(std::move(pin))) {}

std::shared_ptr<const SpkiPinVerifier> SpkiPinVerifier::make(std::string pin) {
  return std::make_shared<const SpkiPinVerifier>(std::move(pin));
}

std::optional<PinRefusal> SpkiPinVerifier::check(std::string_view leaf_der) const {
  return judge(spki_sha256_hex(leaf_der));
}

std::optional<PinRefusal> SpkiPinVerifier::check_parsed(std::string_view leaf_der) const {
  return judge(spki_sha256_hex_of_parsed(leaf_der));
}

std::optional<PinRefusal> SpkiPinVerifier::judge(const SpkiDigest& got) const {
  // A failed digest has an empty hex, so it is handled before the comparison; otherwise an
  // unreadable certificate would be reported as a mismatch, meaning another server.
  if (!got.error.empty()) return unreadable("cannot read the server certificate: " + got.error);
  if (got.hex == expected_spki_sha256_) return std::nullopt;
  return PinRefusal{PinRefusal::Kind::mismatch, "сертификат сервера не совпадает с сохранённым при установке: ожидался " +
                                                    expected_spki_sha256_ + ", получен " + got.hex};
}

void SpkiPinVerifier::install(SSL_CTX* ctx) const {
  // Reserves the slot now, so that no handshake has to register it first.
  refusal_index();
  // VERIFY_PEER: without it OpenSSL would carry on after our refusal.
  SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
  // The callback takes a plain void pointer; verify_callback casts it back to const, so the
  // verifier is never modified through it.
  SSL_CTX_set_cert_verify_callback(ctx, verify_callback, const_cast<SpkiPinVerifier*>(this));
}

// Returns a copy, which stays valid after the connection is freed. A resumed handshake skips the
// callback and leaves nothing here, which is why PinnedTls::check_resumed judges that case.
std::optional<PinRefusal> SpkiPinVerifier::refusal_of(SSL* ssl) {
  auto* refusal = static_cast<PinRefusal*>(SSL_get_ex_data(ssl, refusal_index()));
  if (refusal == nullptr) return std::nullopt;
  return *refusal;
}

}  // namespace zorvan::client
