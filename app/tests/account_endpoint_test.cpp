#include "app/account_endpoint.h"

#include <gtest/gtest.h>

#include <fstream>

#include "app/tests/account_harness.h"
#include "tests/support/cabinet_stand_in.h"
#include "tests/support/temp_dir.h"

namespace zorvan::app {
namespace {

using zorvan::test::CabinetStandIn;
using zorvan::test::TempDir;

const cabinet::Endpoint fallback{"https://built-in.invalid", std::nullopt};

// The stream is a temporary, so it is flushed and closed at the end of its statement and the file
// is complete before its path is handed out. Binary mode keeps the PEM line ends as given.
std::string write_file(const TempDir& dir, const std::string& name, const std::string& text) {
    auto path = dir.path() / name;
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
}

TEST(AccountEndpoint, NothingGivenKeepsTheBuiltInEndpoint) {
    auto choice = choose_account_endpoint(nullptr, nullptr, fallback);
    EXPECT_FALSE(choice.refused);
    EXPECT_EQ(choice.endpoint.base_url, fallback.base_url);
    EXPECT_FALSE(choice.endpoint.trust_anchor_pem);
}

TEST(AccountEndpoint, MalformedOverridesAreRefusedWholeAndNeverDowngrade) {
    TempDir dir;
    const std::string good_ca = write_file(dir, "ca.pem", zorvan::test::test_ca_pem());
    const std::string not_pem = write_file(dir, "junk.pem", "hello");
    const std::string bad_pem = write_file(dir, "bad.pem", "-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n");
    // An empty ca stands for no CA file and is passed on as a null pointer. reason_has is a
    // fragment the refusal text must contain, so the wording around it may change.
    struct Case {
        const char* url;
        std::string ca;
        const char* reason_has;
    };
    // Each row breaks one thing. Port 0 and port 99999 lie outside 1 to 65535, and a lone trailing
    // slash already counts as a path. The last row gives a readable CA with no URL, which is
    // refused rather than applied to the built-in endpoint.
    const Case cases[] = {
        {"http://127.0.0.1:8443", "", "https"},
        {"127.0.0.1:8443", "", "https"},
        {"https://127.0.0.1:0", "", "port"},
        {"https://127.0.0.1:99999", "", "port"},
        {"https://127.0.0.1:84x3", "", "port"},
        {"https://localhost:8443/", "", "path"},
        {"https://localhost:8443", (dir.path() / "missing.pem").string(), "cannot read"},
        {"https://localhost:8443", not_pem, "no PEM"},
        {"https://localhost:8443", bad_pem, "ZORVAN_ACCOUNT_SERVICE_URL"},
        {nullptr, good_ca, "without"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.url ? c.url : "(unset)") + " / " + c.ca);
        auto choice = choose_account_endpoint(c.url, c.ca.empty() ? nullptr : c.ca.c_str(), fallback);
        ASSERT_TRUE(choice.refused);
        EXPECT_NE(choice.refused->find(c.reason_has), std::string::npos) << *choice.refused;
        // A refusal still hands back the built-in endpoint with no extra root, so nothing of a
        // half-good override leaks into it.
        EXPECT_EQ(choice.endpoint.base_url, fallback.base_url);
        EXPECT_FALSE(choice.endpoint.trust_anchor_pem);
    }
}

// The chosen origin and its CA carry a real sign-in: the override trusts the given root for the
// stand-in, whose certificate no system root issued.
TEST(AccountEndpoint, TheGivenOriginAndRootReachTheService) {
    CabinetStandIn cabinet;
    TempDir dir;
    const std::string ca = write_file(dir, "ca.pem", cabinet.trust_anchor());
    auto choice = choose_account_endpoint(cabinet.base_url().c_str(), ca.c_str(), fallback);
    ASSERT_FALSE(choice.refused) << *choice.refused;
    ASSERT_TRUE(choice.endpoint.trust_anchor_pem);
    testing::AccountHarness h(choice.endpoint.base_url, *choice.endpoint.trust_anchor_pem);
    auto started = h.call("login_start");
    ASSERT_TRUE(started.ok) << started.value;
    EXPECT_EQ(started.value["user_code"], cabinet.last_user_code());

    // Without the root, the same origin is refused by the ordinary chain check.
    auto system_roots = choose_account_endpoint(cabinet.base_url().c_str(), nullptr, fallback);
    ASSERT_FALSE(system_roots.refused);
    // The new session shares the harness's credential store and differs in its endpoint. Putting
    // it into the state makes the next command use it.
    auto built = build_cabinet_clients(h.state->store, system_roots.endpoint);
    ASSERT_FALSE(built.error);
    h.state->cabinet = built.session;
    // The system's anchors are read on this first request; the chain check then refuses.
    auto refused = h.call("login_start");
    EXPECT_FALSE(refused.ok);
    // The text is searched in the whole dumped error, so the check does not depend on which field
    // carries it.
    EXPECT_NE(refused.value.dump().find("certificate verify failed"), std::string::npos) << refused.value;
}

}  // namespace
}  // namespace zorvan::app
