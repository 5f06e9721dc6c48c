// Daemon connections resume the TLS session of an earlier one with the same server, and the
// pinned key still decides: a resumed session never lets another key, or another pin, through.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "client/daemon_client.h"
#include "tests/support/daemon_stand_in.h"
#include "tests/support/run_awaitable.h"
#include "tests/support/tcp_relay.h"

namespace zorvan::client {
namespace {

using test::DaemonStandIn;
using test::StandInOptions;
using test::TestCert;
using ::testing::HasSubstr;

std::string pin_of(TestCert cert) { return test::test_cert(cert).spki_sha256; }

// One GET /v1/info through a fresh client: "ok", or the failure's code.
std::string info(std::uint16_t port, const std::string& pin) {
  auto made = DaemonClient::create("127.0.0.1", "tok", pin, port);
  EXPECT_TRUE(made);
  auto reply = test::run_awaitable(made->call<nlohmann::json>(api::info()));
  return reply ? std::string("ok") : reply.error().into_body().code;
}

std::unique_ptr<DaemonStandIn> daemon_with(TestCert cert, bool tls12) {
  auto daemon = std::make_unique<DaemonStandIn>(StandInOptions{.cert = cert, .tls12_only = tls12});
  daemon->on_json("GET", "/v1/info", R"({"protocol_version":57})");
  return daemon;
}

TEST(TlsResumption, LaterCommandsResumeOnConnectionsOfTheirOwn) {
  for (bool tls12 : {false, true}) {
    SCOPED_TRACE(tls12 ? "TLS 1.2" : "TLS 1.3");
    auto daemon = daemon_with(TestCert::key_a, tls12);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(info(daemon->port(), daemon->pin()), "ok");
    EXPECT_EQ(daemon->connections(), 3u);
    EXPECT_EQ(daemon->handshakes(), 3u);
    EXPECT_EQ(daemon->resumptions(), 2u);
  }
}

TEST(TlsResumption, ResumedSessionNeverStandsInForThePin) {
  for (bool tls12 : {false, true}) {
    SCOPED_TRACE(tls12 ? "TLS 1.2" : "TLS 1.3");
    auto daemon_a = daemon_with(TestCert::key_a, tls12);
    test::TcpRelay relay(daemon_a->port());
    const std::string pin_a = pin_of(TestCert::key_a);
    ASSERT_EQ(info(relay.port(), pin_a), "ok");
    ASSERT_EQ(info(relay.port(), pin_a), "ok");
    ASSERT_EQ(daemon_a->resumptions(), 1u);

    // Another pin for the same server: its own configuration, a full handshake, refused.
    EXPECT_EQ(info(relay.port(), pin_of(TestCert::key_b)), "pin_mismatch");
    EXPECT_EQ(daemon_a->handshakes(), 2u);

    // A server that cannot resume the session (a restarted one with the same key): a full
    // handshake, then resumption with the new server.
    auto restarted = daemon_with(TestCert::key_a, tls12);
    relay.cut();
    relay.resume(restarted->port());
    EXPECT_EQ(info(relay.port(), pin_a), "ok");
    EXPECT_EQ(info(relay.port(), pin_a), "ok");
    EXPECT_EQ(restarted->handshakes(), 2u);
    EXPECT_EQ(restarted->resumptions(), 1u);

    // Another key behind the same address is refused although a session for it is kept.
    auto daemon_b = daemon_with(TestCert::key_b, tls12);
    relay.cut();
    relay.resume(daemon_b->port());
    EXPECT_EQ(info(relay.port(), pin_a), "pin_mismatch");
    EXPECT_EQ(daemon_b->handshakes(), 0u);
    EXPECT_TRUE(daemon_b->requests().empty());
  }
}

}  // namespace
}  // namespace zorvan::client
