/*
 * Plays the account service for tests: it hands out device codes, trades approved codes and
 * refresh tokens for token pairs, revokes tokens and guards the API paths with the live access
 * tokens. Requests arrive through the handler given to DaemonStandIn and are routed by
 * State::handle, while the test steers the same State through the public methods, so one mutex
 * covers both. A sign-in runs from a pending device code, through approve(), to a token request
 * that spends the code.
 */
#include "tests/support/cabinet_stand_in.h"

#include <mutex>
#include <set>

namespace zorvan::test {

namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Decodes "+" as a space and "%41" as 4 * 16 + 1 = 65, the letter A. A broken or cut-off escape
// such as "%4" or "%zz" is kept as it stands.
std::string form_decode(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
            out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

StandInReply json_reply(unsigned status, std::string body) {
    return StandInReply{.status = status, .body = std::move(body)};
}

// The code is put between the quotes unescaped, so it must hold no quote or backslash.
StandInReply oauth_error(unsigned status, std::string_view code) {
    return json_reply(status, R"({"error":")" + std::string(code) + R"("})");
}

// A code leaves pending once, through the test's decision; approved then turns to spent when the
// tokens are collected. Denied, expired and spent are final.
enum class CodeState { pending, approved, denied, expired, spent };

}  // namespace

struct CabinetStandIn::State {
    mutable std::mutex mutex;
    // One counter numbers device codes and token pairs alike: a first sign-in gets dc-1 and UC-1,
    // and its tokens are then at-2 and rt-2 if nothing else was issued between.
    int next_id = 1;
    struct Device {
        std::string user_code;
        CodeState state = CodeState::pending;
    };
    std::map<std::string, Device> devices;  // by device code
    std::string last_user_code;
    std::set<std::string> access_tokens;
    std::set<std::string> refresh_tokens;
    int refreshes = 0;
    std::vector<std::string> revoked;
    std::string me = R"({"id":7,"email":"user@example.test","locale":"ru-RU","name":"Тест"})";
    std::chrono::milliseconds refresh_delay{0};
    CabinetStandIn::ApiHandler api;

    // A new live pair, as the token endpoint writes it.
    std::string issue_pair_locked() {
        // The caller must hold the mutex, which is not recursive and so cannot be taken again
        // here.
        int id = next_id++;
        std::string access = "at-" + std::to_string(id);
        std::string refresh = "rt-" + std::to_string(id);
        access_tokens.insert(access);
        refresh_tokens.insert(refresh);
        return R"({"access_token":")" + access + R"(","refresh_token":")" + refresh +
               R"(","token_type":"Bearer","expires_in":3600})";
    }

    // The map is keyed by device code, hence the scan for the user code. A code that is unknown or
    // already decided is left alone, so deny() after approve() changes nothing.
    void set_code_state(std::string_view user_code, CodeState to) {
        std::lock_guard lock(mutex);
        for (auto& [code, device] : devices) {
            if (device.user_code == user_code && device.state == CodeState::pending) device.state = to;
        }
    }

    // Returns nullopt for a request that none of the routes answers. The lock is held from the
    // routing to the finished reply, so a token is checked and replaced in one step.
    std::optional<StandInReply> handle(const LoggedRequest& request) {
        auto fields = CabinetStandIn::form(request);
        auto field = [&](std::string_view key) {
            for (const auto& [k, v] : fields) {
                if (k == key) return v;
            }
            // A missing field reads as empty text, which then fails the comparison or lookup like
            // a wrong value.
            return std::string();
        };
        std::lock_guard lock(mutex);
        if (request.method == "POST" && request.path() == "/oauth/device/code") {
            if (field("client_id") != "vokla-zorvan") return oauth_error(401, "invalid_client");
            int id = next_id++;
            std::string device_code = "dc-" + std::to_string(id);
            std::string user_code = "UC-" + std::to_string(id);
            devices[device_code] = Device{user_code, CodeState::pending};
            last_user_code = user_code;
            return json_reply(200, R"({"device_code":")" + device_code + R"(","user_code":")" + user_code +
                                       R"(","verification_uri":"https://cabinet.test/device",)"
                                       R"("verification_uri_complete":"https://cabinet.test/device?code=)" +
                                       user_code + R"(","interval":5,"expires_in":600})");
        }
        if (request.method == "POST" && request.path() == "/oauth/token") {
            if (field("client_id") != "vokla-zorvan") return oauth_error(401, "invalid_client");
            std::string grant = field("grant_type");
            if (grant == "urn:ietf:params:oauth:grant-type:device_code") {
                auto it = devices.find(field("device_code"));
                if (it == devices.end()) return oauth_error(400, "invalid_grant");
                switch (it->second.state) {
                    case CodeState::pending:
                        return oauth_error(400, "authorization_pending");
                    case CodeState::denied:
                        return oauth_error(400, "access_denied");
                    case CodeState::expired:
                        return oauth_error(400, "expired_token");
                    case CodeState::spent:
                        return oauth_error(400, "invalid_grant");
                    case CodeState::approved:
                        // Spent before the pair is issued, so a second poll with the same device
                        // code gets invalid_grant instead of another session.
                        it->second.state = CodeState::spent;
                        return json_reply(200, issue_pair_locked());
                }
            }
            if (grant == "refresh_token") {
                auto it = refresh_tokens.find(field("refresh_token"));
                if (it == refresh_tokens.end()) return oauth_error(400, "invalid_grant");
                // Rotation: the spent refresh token and every earlier access token stop working.
                refresh_tokens.erase(it);
                access_tokens.clear();
                ++refreshes;
                // Issued after the clearing above, which would otherwise wipe the new access token
                // too. The rotation is complete before the delayed reply goes out: if the client
                // gives up waiting, its old refresh token is already spent.
                StandInReply reply = json_reply(200, issue_pair_locked());
                reply.delay = refresh_delay;
                return reply;
            }
            return oauth_error(400, "unsupported_grant_type");
        }
        if (request.method == "POST" && request.path() == "/oauth/revoke") {
            std::string token = field("token");
            // Recorded even when the token is unknown, and answered with 200 either way. Revoking
            // a refresh token leaves the access token of its pair live.
            revoked.push_back(token);
            refresh_tokens.erase(token);
            access_tokens.erase(token);
            return json_reply(200, "");
        }
        if (request.path().rfind("/api/", 0) == 0) {
            std::string auth = request.header("authorization");
            constexpr std::string_view bearer = "Bearer ";
            // The prefix is tested first, so substr is reached only when the header is long enough
            // for it.
            if (auth.rfind(bearer, 0) != 0 || !access_tokens.contains(auth.substr(bearer.size()))) {
                return json_reply(401, R"({"message":"unauthenticated"})");
            }
            if (request.method == "GET" && request.path() == "/api/v1/me") return json_reply(200, me);
            if (api) return api(request);
        }
        return std::nullopt;
    }
};

CabinetStandIn::CabinetStandIn(TestCert cert) : state_(std::make_shared<State>()) {
    StandInOptions options{.cert = cert};
    // The handler holds the state weakly, so it does not prolong its life; lock() keeps it alive
    // for the length of one request.
    std::weak_ptr<State> weak = state_;
    options.handler = [weak](const LoggedRequest& request) -> std::optional<StandInReply> {
        auto state = weak.lock();
        if (!state) return std::nullopt;
        return state->handle(request);
    };
    server_ = std::make_unique<DaemonStandIn>(std::move(options));
    server_->on_any(json_reply(404, R"({"error":"not_found","message":"no such endpoint"})"));
}

// The server goes first, while the state its handler uses still exists.
CabinetStandIn::~CabinetStandIn() { server_.reset(); }

std::string CabinetStandIn::base_url() const { return "https://localhost:" + std::to_string(server_->port()); }

void CabinetStandIn::approve(std::string_view user_code) { state_->set_code_state(user_code, CodeState::approved); }
void CabinetStandIn::deny(std::string_view user_code) { state_->set_code_state(user_code, CodeState::denied); }
void CabinetStandIn::expire(std::string_view user_code) { state_->set_code_state(user_code, CodeState::expired); }

std::string CabinetStandIn::last_user_code() const {
    std::lock_guard lock(state_->mutex);
    return state_->last_user_code;
}

std::string CabinetStandIn::issue_session() {
    std::lock_guard lock(state_->mutex);
    state_->issue_pair_locked();
    // The pair just issued used the number before next_id: with next_id at 4 it is at-4 and rt-4,
    // the counter moves to 5, and "rt-4" is returned.
    return "rt-" + std::to_string(state_->next_id - 1);
}

// Ends every session: API calls get 401 and a refresh gets invalid_grant. The tokens dropped here
// do not show up in revoked().
void CabinetStandIn::revoke_all() {
    std::lock_guard lock(state_->mutex);
    state_->refresh_tokens.clear();
    state_->access_tokens.clear();
}

// Refresh tokens stay live, so a client turned away with 401 can still obtain a new pair.
void CabinetStandIn::expire_access_tokens() {
    std::lock_guard lock(state_->mutex);
    state_->access_tokens.clear();
}

int CabinetStandIn::refreshes() const {
    std::lock_guard lock(state_->mutex);
    return state_->refreshes;
}

std::vector<std::string> CabinetStandIn::revoked() const {
    std::lock_guard lock(state_->mutex);
    return state_->revoked;
}

void CabinetStandIn::set_me(std::string json) {
    std::lock_guard lock(state_->mutex);
    state_->me = std::move(json);
}

// Delays successful refresh replies only; a refused refresh and the device code grant are answered
// without it.
void CabinetStandIn::set_refresh_delay(std::chrono::milliseconds delay) {
    std::lock_guard lock(state_->mutex);
    state_->refresh_delay = delay;
}

void CabinetStandIn::set_api_handler(ApiHandler handler) {
    std::lock_guard lock(state_->mutex);
    state_->api = std::move(handler);
}

// Splits at "&" and "=" before decoding, so an escaped %26 or %3D stays inside its value. "a=1&b"
// gives a with 1 and b with empty text; repeated names are all kept, in order.
std::vector<std::pair<std::string, std::string>> CabinetStandIn::form(const LoggedRequest& request) {
    std::vector<std::pair<std::string, std::string>> out;
    std::string_view body = request.body;
    while (!body.empty()) {
        auto amp = body.find('&');
        std::string_view pair = body.substr(0, amp);
        auto eq = pair.find('=');
        out.emplace_back(form_decode(pair.substr(0, eq)),
                         eq == std::string_view::npos ? std::string() : form_decode(pair.substr(eq + 1)));
        if (amp == std::string_view::npos) break;
        body.remove_prefix(amp + 1);
    }
    return out;
}

// The first of repeated names wins. An absent field and an empty one both give empty text.
std::string CabinetStandIn::form_field(const LoggedRequest& request, std::string_view key) {
    for (const auto& [k, v] : form(request)) {
        if (k == key) return v;
    }
    return {};
}

}  // namespace zorvan::test
