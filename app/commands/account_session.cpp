// The sign-in commands (device authorization), sign-out and the session status.
#include "app/cabinet_session.h"
#include "app/commands/account.h"
#include "app/daemon_target.h"
#include "app/error_reply.h"
#include "base/logging.h"
#include "cabinet/text.h"
#include "records/json/json.h"

namespace zorvan::app::commands {

namespace {

namespace log = base::log;
using records::DeviceLoginError;
using records::ErrorBody;
using records::ErrorCode;

constexpr std::string_view log_target = "vokla_zorvan_app_lib::commands";

// The answer of session_status. The defaults describe a signed-out user without a server, and
// vps_host is filled only when the settings hold a server record.
struct SessionStatusView {
    bool logged_in = false;
    bool vps_connected = false;
    std::optional<std::string> vps_host;
    std::optional<std::string> locale;

    static constexpr std::string_view json_name = "SessionStatusView";
    static constexpr auto json_fields() {
        using namespace records::json;
        return fields(field("logged_in", &SessionStatusView::logged_in),
                      field("vps_connected", &SessionStatusView::vps_connected),
                      field("vps_host", &SessionStatusView::vps_host), field("locale", &SessionStatusView::locale));
    }
};

// The word is placed between the quotes without escaping, so callers pass plain fixed words:
// "pending" gives {"outcome":"pending"}.
Answer poll_outcome(std::string_view outcome) {
    return Answer::resolve_text(R"({"outcome":")" + std::string(outcome) + R"("})");
}

// A failed poll still resolves the page's call, with the error inside the value. The error is
// already JSON text, so it is joined in without quotes.
Answer poll_failed(const ErrorBody& error) {
    return Answer::resolve_text(R"({"outcome":"failed","error":)" + records::write_error_body(error) + "}");
}

}  // namespace

boost::asio::awaitable<Answer> login_start(Managed managed, NoArgs) {
    auto session = managed.state->cabinet;
    auto [name, platform] = cabinet::device_identity();
    auto code = co_await session->oauth.request_device_code(std::move(name), std::move(platform));
    if (code) co_return Answer::resolve_text(records::json::write_compact(*code));
    // The pointer is null when the error is not a server reply, hence the test before the error
    // code is read. Only "slow_down" gets the rate limit refusal; other errors take the general
    // mapping at the end.
    const auto* server = std::get_if<DeviceLoginError::Server>(&code.error().v);
    if (server && server->error == "slow_down") {
        co_return Answer::reject(records::Refusal(ErrorCode::LoginRateLimited,
                                                  "Слишком много начатых входов с этого адреса. Незавершённые "
                                                  "попытки освобождают место сами — подождите до 10 минут и "
                                                  "повторите.")
                                     .into_body());
    }
    co_return Answer::reject(records::device_login_error_reply(code.error()));
}

boost::asio::awaitable<Answer> login_poll(Managed managed, LoginPollArgs args) {
    auto session = managed.state->cabinet;
    auto poll = co_await session->oauth.poll_token(args.device_code.expose());
    if (!poll) co_return poll_failed(records::device_login_error_reply(poll.error()));
    auto& v = poll->v;
    if (std::holds_alternative<cabinet::TokenPoll::Pending>(v)) co_return poll_outcome("pending");
    if (std::holds_alternative<cabinet::TokenPoll::SlowDown>(v)) co_return poll_outcome("slow_down");
    if (std::holds_alternative<cabinet::TokenPoll::Denied>(v)) co_return poll_outcome("denied");
    // An expired code and an invalid grant are one outcome for the page.
    if (std::holds_alternative<cabinet::TokenPoll::Expired>(v) ||
        std::holds_alternative<cabinet::TokenPoll::InvalidGrant>(v)) {
        co_return poll_outcome("expired");
    }
    if (auto* other = std::get_if<cabinet::TokenPoll::Other>(&v)) {
        // The site's code goes into the message and also travels as the parameter "code", so it
        // can be read without parsing the text.
        ErrorBody body = records::Refusal(ErrorCode::CabinetSiteError, "сайт вернул: " + other->code).into_body();
        co_return poll_failed(records::error_body_with_param(std::move(body), "code", other->code));
    }
    // All other outcomes must have returned by now: std::get throws if the variant holds something
    // else, so a new alternative needs its own branch above.
    auto& approved = std::get<cabinet::TokenPoll::Approved>(v);
    // The tokens are adopted before the page hears "approved". If that fails the call is rejected,
    // unlike a failed poll, which resolves with an outcome.
    StoreDone adopted = co_await session->adopt_tokens(std::move(approved.tokens));
    if (!adopted) co_return Answer::reject(refusal_from_error(std::move(adopted).error()));
    co_return poll_outcome("approved");
}

boost::asio::awaitable<Answer> logout(Managed managed, NoArgs) {
    auto session = managed.state->cabinet;
    StoreDone signed_out = co_await session->sign_out();
    if (!signed_out) co_return Answer::reject(refusal_from_error(std::move(signed_out).error()));
    Store& store = *managed.state->store;
    // The stored locale came from the account that is leaving. While it is set, session_status
    // does not ask the account again, so it is cleared here; the settings are not written when
    // there is none.
    if (store.load_settings().cabinet_locale) {
        StoreDone saved = store.update_settings([](Settings& s) { s.cabinet_locale.reset(); });
        if (!saved) co_return Answer::reject(refusal_from_error(std::move(saved).error()));
    }
    co_return Answer::resolve(nullptr);
}

boost::asio::awaitable<Answer> session_status(Managed managed, NoArgs) {
    auto session = managed.state->cabinet;
    Store& store = *managed.state->store;
    Settings settings = store.load_settings();
    SecretRead refresh = co_await read_secret_async(store, cabinet_refresh_token);
    SessionStatusView view;
    // A store that cannot be read counts as signed out here, the opposite of the choice made for
    // the server below.
    view.logged_in = refresh && refresh->has_value();

    // The account is asked only while no locale is stored. If the request fails, the status is
    // still answered, just without a locale.
    if (view.logged_in && !settings.cabinet_locale) {
        auto me = co_await with_session_token(session, [](CabinetClient api, std::string token) {
            return api.get_me(std::move(token));
        });
        // A locale of white space alone counts as missing. The trimmed text serves only this test;
        // the value is stored as received.
        if (me && me->locale && !cabinet::trim_white_space(*me->locale).empty()) {
            std::string locale = *me->locale;
            // Changed on a fresh read of the file: a server record saved meanwhile by another
            // command stays.
            StoreDone saved = store.update_settings([&](Settings& s) { s.cabinet_locale = locale; });
            // A failed save is only logged: this answer still carries the locale, and a later call
            // finds none stored and asks again.
            if (!saved) {
                log::warn(log_target, "settings: cabinet locale not saved",
                          {{"error", log::display(saved.error().joined(": "))}});
            }
            settings.cabinet_locale = std::move(locale);
        }
    }
    view.locale = settings.cabinet_locale;

    // Without a server record the pairing token is not read, and the view keeps false and no host.
    if (settings.vps) {
        SecretRead pairing = co_await read_secret_async(store, daemon_pairing_token);
        // An unreadable credential store does not mean the server is gone.
        view.vps_connected = !pairing || pairing->has_value();
        view.vps_host = settings.vps->host;
    }
    co_return Answer::resolve_text(records::json::write_compact(view));
}

}  // namespace zorvan::app::commands
