// Failure drills in the real client window: the client starts already paired with a daemon
// stand-in, then one peer misbehaves the way it can in the field, and the window must say so
// while the rest keeps working. A picture of each drill's end lands in <build>/screenshots.

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <thread>

#include <gtest/gtest.h>

#include "tests/support/daemon_stand_in.h"
#include "tests/support/paired_client.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;
using zorvan::test::eventually;
using zorvan::test::PairedClient;
using zorvan::test::Pairing;
using zorvan::test::TestCert;
using zorvan::test::test_cert;

namespace {

const std::string client_binary = ZORVAN_BINARY_DIR "/app/vokla-zorvan";

bool display_available() { return std::getenv("DISPLAY") != nullptr || std::getenv("WAYLAND_DISPLAY") != nullptr; }

std::string page_text(zorvan::test::WebDriver& driver) {
    json t = driver.execute("return document.body.innerText");
    return t.is_string() ? t.get<std::string>() : t.dump();
}

class Drill : public ::testing::Test {
protected:
    void SetUp() override {
        if (!display_available()) GTEST_SKIP() << "no display: run inside scripts/with-session.sh";
    }
};

TEST_F(Drill, ReplacedCertificateShowsPinMismatchAndSendsNoToken) {
    zorvan::test::DaemonStandIn daemon(TestCert::key_b);
    PairedClient client({.daemon_port = daemon.port(), .pin = test_cert(TestCert::key_a).spki_sha256,
                         .daemon_token = "drill-token", .refresh_token = "r", .locale = "ru-RU"});
    client.open(client_binary);
    // The client did try the server, and refused it at the handshake.
    EXPECT_TRUE(eventually(client.driver(),
                           "const b = document.querySelector('.terminal__banner');"
                           "return !!b && b.innerText.startsWith('сертификат сервера не совпадает с сохранённым при установке.')",
                           20s))
        << page_text(client.driver());
    client.screenshot("drill-pin-mismatch");
    EXPECT_GT(daemon.connections(), 0u);
    // Nothing reached the server in the clear of TLS, so neither did the token.
    EXPECT_EQ(daemon.handshakes(), 0u);
    for (const auto& r : daemon.requests()) EXPECT_FALSE(r.has_header("authorization")) << r.target;
    EXPECT_TRUE(daemon.requests().empty());
}

}  // namespace
