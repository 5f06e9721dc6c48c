#pragma once
// The application state over fake credentials with its account session aimed at the
// account-service stand-in, and the command frame's call for tests.

#include <gtest/gtest.h>

#include <mutex>
#include <optional>
#include <string>

#include "app/cabinet_session.h"
#include "app/tests/app_test_util.h"
#include "cabinet/tests/await.h"
#include "tests/support/cabinet_stand_in.h"

namespace zorvan::app::testing {

using zorvan::test::CabinetStandIn;

// The application state over fake credentials, its account session aimed at the stand-in.
struct AccountHarness : Harness {
    explicit AccountHarness(CabinetStandIn& cabinet) : AccountHarness(cabinet.base_url(), cabinet.trust_anchor()) {}
    AccountHarness(std::string url, std::string anchor) {
        CabinetBuild built = build_cabinet_clients(state->store, cabinet::Endpoint{std::move(url), std::move(anchor)});
        EXPECT_FALSE(built.error);
        state->cabinet = built.session;
    }
    std::optional<std::string> stored_refresh() {
        std::lock_guard lock(credentials->mutex);
        auto it = credentials->entries.find("cabinet_refresh_token");
        if (it == credentials->entries.end()) return std::nullopt;
        return it->second;
    }
    void store_refresh(const std::string& token) { ASSERT_TRUE(state->store->set_secret(cabinet_refresh_token, token)); }
    CabinetSession& session() { return *state->cabinet; }
    // One account call in the command frame, as the account commands make it.
    base::Result<cabinet::UserInfo, ErrorChain> me() {
        return cabinet::testing::run(with_session_token(state->cabinet, [](CabinetClient api, std::string token) {
            return api.get_me(std::move(token));
        }));
    }
};

}  // namespace zorvan::app::testing
