#include "client/spki_pin_verifier.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "client/http_exchange.h"
#include "tests/support/daemon_stand_in.h"
#include "tests/support/run_awaitable.h"

namespace zorvan::client {
namespace {

using test::DaemonStandIn;
using test::TestCert;
using ::testing::HasSubstr;
using ::testing::Not;

TEST(SpkiSha256Hex, MatchesOpenSslEncodingForEcAndRsaKeys) {
  for (TestCert which : {TestCert::key_a, TestCert::key_b, TestCert::key_rsa}) {
    const auto& cert = test::test_cert(which);
    SpkiDigest got = spki_sha256_hex(cert.cert_der);
    EXPECT_EQ(got.error, "");
    EXPECT_EQ(got.hex, cert.spki_sha256);
  }
  // Same key, different certificates: same pin.
  EXPECT_EQ(spki_sha256_hex(test::test_cert(TestCert::key_a_expired).cert_der).hex,
            test::test_cert(TestCert::key_a).spki_sha256);
}

TEST(SpkiSha256Hex, RefusesWhatIsNotACertificate) {
  std::string der = test::test_cert(TestCert::key_a).cert_der;
  // Half of the DER still starts like a certificate, but its outer header announces more bytes
  // than follow, so parsing has to fail on the length and not on the first byte.
  for (std::string bad : {std::string(), std::string("not a certificate"), der.substr(0, der.size() / 2)}) {
    SpkiDigest got = spki_sha256_hex(bad);
    EXPECT_EQ(got.hex, "");
    EXPECT_THAT(got.error, ::testing::StartsWith("certificate is not valid X.509: "));
  }
}

TEST(SpkiPinVerifier, ChecksTheKeyAndNothingElse) {
  const std::string pin_a = test::test_cert(TestCert::key_a).spki_sha256;
  std::string upper = pin_a;
  std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
  // The accepted rows share one key: expiry and a wrong name don't matter, nor does the case of
  // the pin's hex digits. The refused rows show that the pin is not trimmed: one trailing space or
  // newline makes it match nothing, and an empty pin accepts no certificate.
  struct Case {
    std::string pin;
    TestCert cert;
    bool accepted;
  } cases[] = {
      {pin_a, TestCert::key_a, true},
      {pin_a, TestCert::key_a_expired, true},
      {pin_a, TestCert::key_a_wrong_name, true},
      {upper, TestCert::key_a, true},
      {pin_a, TestCert::key_b, false},
      {pin_a + " ", TestCert::key_a, false},
      {pin_a + "\n", TestCert::key_a, false},
      {"", TestCert::key_a, false},
  };
  for (const auto& c : cases) {
    SpkiPinVerifier verifier(c.pin);
    auto refusal = verifier.check(test::test_cert(c.cert).cert_der);
    EXPECT_EQ(!refusal.has_value(), c.accepted) << c.pin;
    if (refusal) {
      // A malformed pin is reported as a mismatch too, at check() and not at construction.
      EXPECT_EQ(refusal->kind, PinRefusal::Kind::mismatch);
      EXPECT_THAT(refusal->text, HasSubstr("сертификат сервера не совпадает с сохранённым при установке: ожидался " +
                                           verifier.expected_spki_sha256() + ", получен "));
    }
  }
}

TEST(SpkiPinVerifier, UnreadableCertificateIsNotAPinMismatch) {
  SpkiPinVerifier verifier(test::test_cert(TestCert::key_a).spki_sha256);
  // A caller can tell the two refusals apart by kind: mismatch means another key was read,
  // unreadable means no key could be read at all.
  auto refusal = verifier.check("garbage");
  ASSERT_TRUE(refusal);
  EXPECT_EQ(refusal->kind, PinRefusal::Kind::unreadable);
  EXPECT_THAT(refusal->text, ::testing::StartsWith("cannot read the server certificate: certificate is not valid X.509: "));
}

// Through real TLS handshakes: the verifier decides inside OpenSSL, for TLS 1.3 and 1.2.
HttpOutcome get_info(const DaemonStandIn& daemon, const std::string& pin) {
  auto made = PinnedHttps::create(*parse_daemon_host(daemon.host()), daemon.port(), pin, HttpTimeouts{});
  // If create() returned its other alternative, std::get throws and the test ends here.
  auto http = std::get<std::shared_ptr<const PinnedHttps>>(made);
  return test::run_awaitable(http->exchange(HttpRequest{.method = "GET", .target = "/v1/info"}));
}

TEST(SpkiPinVerifier, HandshakeAcceptsThePinnedKeyWhateverTheCertificateSays) {
  const std::string pin_a = test::test_cert(TestCert::key_a).spki_sha256;
  for (TestCert cert : {TestCert::key_a, TestCert::key_a_expired, TestCert::key_a_wrong_name}) {
    for (bool tls12 : {false, true}) {
      DaemonStandIn daemon({.cert = cert, .tls12_only = tls12});
      daemon.on_json("GET", "/v1/info", R"({"protocol_version":57})");
      HttpOutcome out = get_info(daemon, pin_a);
      // The message after << is evaluated only when the assertion fails, so HttpFailure is read
      // only when the outcome holds one.
      ASSERT_TRUE(std::holds_alternative<HttpReply>(out)) << std::get<HttpFailure>(out).chain.back();
      EXPECT_EQ(std::get<HttpReply>(out).status, 200u);
      EXPECT_EQ(daemon.requests().size(), 1u);
    }
  }
}

TEST(SpkiPinVerifier, HandshakeWithAnRsaKeyChecksItsSignatures) {
  for (bool tls12 : {false, true}) {
    DaemonStandIn daemon({.cert = TestCert::key_rsa, .tls12_only = tls12});
    daemon.on_json("GET", "/v1/info", "{}");
    // A certificate is public, so a matching pin proves the server's identity only together with a
    // handshake signature made by the private key.
    HttpOutcome out = get_info(daemon, daemon.pin());
    ASSERT_TRUE(std::holds_alternative<HttpReply>(out)) << std::get<HttpFailure>(out).chain.back();
  }
}

TEST(SpkiPinVerifier, HandshakeWithAnotherKeyIsRefusedBeforeAnyRequest) {
  for (bool tls12 : {false, true}) {
    DaemonStandIn daemon({.cert = TestCert::key_b, .tls12_only = tls12});
    // The client pins key_a while the daemon serves key_b. No reply is registered, since no
    // request may arrive.
    HttpOutcome out = get_info(daemon, test::test_cert(TestCert::key_a).spki_sha256);
    ASSERT_TRUE(std::holds_alternative<HttpFailure>(out));
    const auto& chain = std::get<HttpFailure>(out).chain;
    EXPECT_TRUE(std::get<HttpFailure>(out).pin_mismatch);
    EXPECT_THAT(chain.back(), HasSubstr("не совпадает с сохранённым"));
    EXPECT_THAT(chain.back(), HasSubstr(", получен " + daemon.pin()));
    // One connection with no finished handshake: the refusal fell during the handshake, and the
    // client did not try again.
    EXPECT_EQ(daemon.connections(), 1u);
    EXPECT_EQ(daemon.handshakes(), 0u);
    EXPECT_TRUE(daemon.requests().empty());
  }
}

}  // namespace
}  // namespace zorvan::client
