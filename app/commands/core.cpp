// The commands answered by the application core itself, and the core's part of the table.
#include "app/commands/core.h"

#include <variant>

#include "app/commands/areas.h"
#include "app/commands/live.h"
#include "app/commands/table.h"
#include "app/daemon_target.h"
#include "app/error_reply.h"
#include "app/pairing_code.h"
#include "app/runtime.h"

namespace zorvan::app::commands {

namespace {

constexpr std::string_view app_version_text = "1.6.1";
// The platform this build runs on; the page uses it to word platform-specific hints.
constexpr std::string_view app_platform_text = "linux";

Answer maintenance_key_answer(const SecretRead& read) {
    if (!read) return Answer::reject(refusal_from_error(read.error()));
    return Answer::resolve(read->has_value());
}

Answer pairing_code_answer(std::variant<PairingCodeView, records::ErrorBody> view) {
    if (auto* refused = std::get_if<records::ErrorBody>(&view)) return Answer::reject(*refused);
    return Answer::resolve_text(records::json::write_compact(std::get<PairingCodeView>(view)));
}

}  // namespace

Answer app_version(Managed&, const NoArgs&) {
    return Answer::resolve(app_version_text);
}

Answer app_platform(Managed&, const NoArgs&) {
    return Answer::resolve(app_platform_text);
}

Answer share_link_take(Managed& managed, const NoArgs&) {
    std::optional<std::string> code = take_share_link(managed.links);
    return Answer::resolve(code ? nlohmann::json(*code) : nlohmann::json(nullptr));
}

Answer pairing_has_maintenance_key(Managed& managed, const NoArgs&) {
    // The window's thread never waits on the keyring: a cached answer, or the task.
    auto cached = managed.state->store->cached_secret(vps_maintenance_ssh_key);
    if (!cached) return Answer::answer_later();
    return Answer::resolve(cached->has_value());
}

boost::asio::awaitable<Answer> pairing_has_maintenance_key_task(Managed managed, NoArgs) {
    co_return maintenance_key_answer(co_await read_secret_async(*managed.state->store, vps_maintenance_ssh_key));
}

Answer pairing_code(Managed& managed, const NoArgs&) {
    // Without a server record the credential store is not asked; with one, only a cached token
    // answers here.
    Store& store = *managed.state->store;
    if (store.load_settings().vps && !store.cached_secret(daemon_pairing_token)) return Answer::answer_later();
    return pairing_code_answer(build_pairing_code(*managed.state));
}

boost::asio::awaitable<Answer> pairing_code_task(Managed managed, NoArgs) {
    // The state stays referenced by `managed` for the whole task; the work only borrows it.
    const AppState& state = *managed.state;
    auto build = [&state] { return build_pairing_code(state); };
    auto view = co_await run_blocking(build);
    co_return pairing_code_answer(std::move(view));
}

Answer export_csv(Managed& managed, const ExportCsvArgs& args) {
    auto written = write_csv_export(managed.app, args.name, args.content);
    if (auto* refused = std::get_if<ExportRefusal>(&written)) {
        records::Refusal refusal(refused->code, refused->message);
        if (refused->detail) refusal = std::move(refusal).with_param("detail", *refused->detail);
        return Answer::reject(std::move(refusal).into_body());
    }
    return Answer::resolve(std::get<std::string>(written));
}

Answer grid_preview(Managed&, const GridPreviewArgs& args) {
    return Answer::resolve_text(records::requests::write_grid_preview(grid_preview_totals(args)));
}

boost::asio::awaitable<Answer> set_locale(Managed managed, SetLocaleArgs args) {
    if (!managed.state->cabinet->api.set_locale(args.tag ? std::optional<std::string_view>(*args.tag) : std::nullopt)) {
        // It would end up inside the Accept-Language header line of every account request.
        co_return Answer::reject(detail::invalid_args("tag", "set_locale", "the language tag holds a control character"));
    }
    co_return Answer::resolve(nullptr);
}

namespace {

constexpr Command core[] = {
    // Answered at once on the main thread.
    command<pairing_has_maintenance_key, pairing_has_maintenance_key_task>("pairing_has_maintenance_key"),
    command<export_csv>("export_csv", Needs::nothing),
    command<app_version>("app_version", Needs::nothing),
    command<app_platform>("app_platform", Needs::nothing),
    command<pairing_code, pairing_code_task>("pairing_code"),
    command<grid_preview>("grid_preview", Needs::nothing),
    command<share_link_take>("share_link_take", Needs::nothing),

    // Tasks.
    command<live_connect>("live_connect"),
    command<live_watch_chart>("live_watch_chart"),
    command<set_locale>("set_locale"),
    command<pairing_apply>("pairing_apply"),
    command<pairing_forget_here>("pairing_forget_here"),
    command<daemon_replace_access_token>("daemon_replace_access_token"),
};

}  // namespace

std::span<const Command> core_commands() {
    return core;
}

}  // namespace zorvan::app::commands
