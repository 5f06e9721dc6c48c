#pragma once
// A stand-in for the account service: real TLS on loopback with a certificate issued by the test
// CA (the client trusts it through the constructor's trust anchor, with its ordinary chain and
// host-name checks), the device sign-in of RFC 8628 as a state machine with refresh-token
// rotation, bearer-checked account endpoints, scripted replies and a log of every request.
//
//   zorvan::test::CabinetStandIn cabinet;
//   auto api = CabinetClient::create({cabinet.base_url(), cabinet.trust_anchor()});
//   std::string refresh = cabinet.issue_session();           // as after an earlier sign-in
//   cabinet.http().on("GET", "/api/v1/me", {.status = 500}); // a scripted reply wins
//   auto sent = cabinet.http().requests();
//
// Device flow: POST /oauth/device/code gives a new device code, pending until approve(),
// deny() or expire() of its user code; an approved code gives one token pair and is then
// spent. POST /oauth/token with the refresh grant rotates the pair: the old refresh token and
// the old access token stop working. POST /oauth/revoke forgets a token and answers 200.
// GET /api/v1/me answers the account record to a live access token and 401 to anything else.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/support/daemon_stand_in.h"

namespace zorvan::test {

class CabinetStandIn {
public:
    explicit CabinetStandIn(TestCert cert = TestCert::ca_leaf);
    ~CabinetStandIn();
    CabinetStandIn(const CabinetStandIn&) = delete;
    CabinetStandIn& operator=(const CabinetStandIn&) = delete;

    // "https://localhost:<port>": a name, so that the host-name check and SNI take part.
    std::string base_url() const;
    const std::string& trust_anchor() const { return test_ca_pem(); }
    // Scripting, the request log and the connection counters.
    DaemonStandIn& http() { return *server_; }

    // The user's decision on the verification page.
    void approve(std::string_view user_code);
    void deny(std::string_view user_code);
    void expire(std::string_view user_code);
    // The user code of the last device code handed out (empty before the first).
    std::string last_user_code() const;

    // A live token pair, as if the user had signed in earlier; returns its refresh token.
    std::string issue_session();
    // The service forgets every sign-in: refresh tokens give invalid_grant, access tokens 401.
    void revoke_all();
    // Access tokens stop working (401); refresh tokens stay valid.
    void expire_access_tokens();
    // Refresh grants answered with a new pair.
    int refreshes() const;
    // Tokens received at /oauth/revoke, in order.
    std::vector<std::string> revoked() const;
    // The JSON text that GET /api/v1/me answers with (a live token only).
    void set_me(std::string json);
    // How long the refresh grant's reply is held back (lets concurrent callers pile up).
    void set_refresh_delay(std::chrono::milliseconds delay);
    // Answers the account endpoints beyond /api/v1/me, asked only for requests with a live
    // access token; nullopt falls through to the scripted replies.
    using ApiHandler = std::function<std::optional<StandInReply>(const LoggedRequest&)>;
    void set_api_handler(ApiHandler handler);

    // The form fields of a request body, decoded, in order.
    static std::vector<std::pair<std::string, std::string>> form(const LoggedRequest& request);
    static std::string form_field(const LoggedRequest& request, std::string_view key);

private:
    struct State;
    std::shared_ptr<State> state_;
    std::unique_ptr<DaemonStandIn> server_;
};

}  // namespace zorvan::test
