// The account commands of the lab lists, share codes, the notification settings and the update check.
#include "app/cabinet_session.h"
#include "app/commands/account.h"
#include "app/error_reply.h"
#include "installer/version_compare.h"
#include "records/json/json.h"

namespace zorvan::app::commands {

namespace {

// The client's own version, the one its User-Agent carries.
constexpr std::string_view own_version = "1.6.1";

// What app_update_check answers when a newer release exists; its other successful answer is null.
// The order of the field table is the order of the members in the written JSON.
struct UpdateInfo {
    std::string version;
    std::string notes;
    std::optional<std::string> download_url;

    static constexpr std::string_view json_name = "UpdateInfo";
    static constexpr auto json_fields() {
        using namespace records::json;
        return fields(field("version", &UpdateInfo::version), field("notes", &UpdateInfo::notes),
                      field("download_url", &UpdateInfo::download_url));
    }
};

// Call it on a failed result only: it reads the error and moves it out, so the result is spent
// afterwards. The value type T plays no part, which lets commands with different results share it.
template <class T>
Answer reject(base::Result<T, ErrorChain>&& failed) {
    return Answer::reject(refusal_from_error(std::move(failed).error()));
}

}  // namespace

boost::asio::awaitable<Answer> lab_lists(Managed managed, NoArgs) {
    auto page = co_await with_session_token(managed.state->cabinet, [](CabinetClient api, std::string token) {
        return api.list_lab_lists(std::move(token));
    });
    if (!page) co_return reject(std::move(page));
    // There are two layers to unwrap. The test above covers a failed call, this one a call that
    // succeeded without a value, which the page sees as null. Only after both is the double
    // dereference below valid.
    if (!*page) co_return Answer::resolve(nullptr);
    co_return Answer::resolve_text(records::json::write_compact(**page));
}

boost::asio::awaitable<Answer> lab_list_save(Managed managed, LabListSaveArgs args) {
    // The fields are captured by reference and passed without a move: args lives in this
    // coroutine's frame until the await ends, and a repeat with another token must find them
    // unchanged.
    auto saved = co_await with_session_token(managed.state->cabinet, [&](CabinetClient api, std::string token) {
        return api.save_lab_list(std::move(token), args.list_id, args.name, args.color);
    });
    if (!saved) co_return reject(std::move(saved));
    co_return Answer::resolve_text(records::json::write_compact(*saved));
}

boost::asio::awaitable<Answer> lab_list_delete(Managed managed, ListIdArgs args) {
    std::int64_t id = args.list_id;
    auto deleted = co_await with_session_token(managed.state->cabinet, [id](CabinetClient api, std::string token) {
        return api.delete_lab_list(std::move(token), id);
    });
    if (!deleted) co_return reject(std::move(deleted));
    // Success has no value to show, so the call resolves with null.
    co_return Answer::resolve(nullptr);
}

boost::asio::awaitable<Answer> notify_settings(Managed managed, NoArgs) {
    auto settings = co_await with_session_token(managed.state->cabinet, [](CabinetClient api, std::string token) {
        return api.get_notifications(std::move(token));
    });
    if (!settings) co_return reject(std::move(settings));
    co_return Answer::resolve(std::move(settings).value());
}

boost::asio::awaitable<Answer> notify_update(Managed managed, NotifyUpdateArgs args) {
    // Members come out in key order: channel, enabled, prefs.
    nlohmann::json body = nlohmann::json::object();
    body["channel"] = std::move(args.channel);
    // A JSON null counts as absent and leaves the key out, while enabled is tested for presence,
    // so false is still sent. With channel "a", prefs null and enabled false the body is
    // {"channel":"a","enabled":false}.
    if (args.prefs && !args.prefs->is_null()) body["prefs"] = std::move(*args.prefs);
    if (args.enabled) body["enabled"] = *args.enabled;
    auto updated = co_await with_session_token(managed.state->cabinet, [&](CabinetClient api, std::string token) {
        // Only the token is moved; body must stay whole for a second attempt.
        return api.update_notifications(std::move(token), body);
    });
    if (!updated) co_return reject(std::move(updated));
    co_return Answer::resolve(std::move(updated).value());
}

boost::asio::awaitable<Answer> notify_telegram_link(Managed managed, NoArgs) {
    auto link = co_await with_session_token(managed.state->cabinet, [](CabinetClient api, std::string token) {
        return api.telegram_link(std::move(token));
    });
    if (!link) co_return reject(std::move(link));
    co_return Answer::resolve(std::move(link).value());
}

boost::asio::awaitable<Answer> share_open(Managed managed, CodeArgs args) {
    auto setting = co_await with_session_token(managed.state->cabinet, [&](CabinetClient api, std::string token) {
        return api.open_share(std::move(token), args.code);
    });
    // The share commands map errors to refusals through their own function, so the reject helper
    // is not used here or in share_create.
    if (!setting) co_return Answer::reject(share_refusal_from_error(std::move(setting).error()));
    co_return Answer::resolve_text(records::json::write_compact(*setting));
}

boost::asio::awaitable<Answer> share_create(Managed managed, ShareCreateArgs args) {
    auto link = co_await with_session_token(managed.state->cabinet, [&](CabinetClient api, std::string token) {
        return api.create_share(std::move(token), args.body);
    });
    if (!link) co_return Answer::reject(share_refusal_from_error(std::move(link).error()));
    co_return Answer::resolve_text(records::json::write_compact(*link));
}

boost::asio::awaitable<Answer> app_update_check(Managed managed, NoArgs) {
    auto release = co_await with_session_token(managed.state->cabinet, [](CabinetClient api, std::string token) {
        return api.latest_release(std::move(token));
    });
    if (!release) co_return reject(std::move(release));
    // The empty case is tested first because the comparison dereferences the release. No release
    // and no newer release both answer null, so the page cannot tell them apart.
    if (!*release || !installer::version_is_newer((*release)->version, own_version)) {
        co_return Answer::resolve(nullptr);
    }
    cabinet::TerminalRelease& r = **release;
    // The strings are moved out of the release, so the version comparison has to come before this
    // line. The downloads are not moved from and can still be read here.
    UpdateInfo info{std::move(r.version), std::move(r.notes), cabinet::own_platform_link(r.downloads)};
    co_return Answer::resolve_text(records::json::write_compact(info));
}

}  // namespace zorvan::app::commands
