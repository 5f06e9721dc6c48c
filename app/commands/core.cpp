// The commands answered by the application core itself.
#include <variant>

#include "app/error_reply.h"
#include "app/local_commands.h"
#include "app/pairing_code.h"

#include "app/commands/bodies.h"

namespace zorvan::app::commands {

namespace {

constexpr std::string_view app_version_text = "1.6.1";
// The platform this build runs on; the page uses it to word platform-specific hints.
constexpr std::string_view app_platform_text = "linux";

}  // namespace

Answer Answer::reject(const records::ErrorBody& body) {
    return Answer{false, records::error_body_to_value(body), std::nullopt};
}

nlohmann::json error_body_json(std::string_view code, std::string_view message, nlohmann::json params) {
    nlohmann::json body = {{"code", code}, {"message", message}};
    if (params.is_object() && !params.empty()) body["params"] = std::move(params);
    return body;
}

void read_declared_args(const Command& command, const Args& args) {
    for (const ArgSpec& spec : command.args) spec.check(args, spec.key);
}

Answer app_version_body(const Command&, Managed&, const Args&) {
    return Answer::resolve(app_version_text);
}

Answer app_platform_body(const Command&, Managed&, const Args&) {
    return Answer::resolve(app_platform_text);
}

Answer share_link_take_body(const Command&, Managed& managed, const Args&) {
    std::optional<std::string> code = take_share_link(managed.links);
    return Answer::resolve(code ? nlohmann::json(*code) : nlohmann::json(nullptr));
}

Answer pairing_has_maintenance_key_body(const Command&, Managed& managed, const Args&) {
    SecretRead read = managed.state->store->get_secret(vps_maintenance_ssh_key);
    if (!read) return Answer::reject(refusal_from_error(std::move(read).error()));
    return Answer::resolve(read->has_value());
}

boost::asio::awaitable<Answer> set_locale_body(const Command&, Managed managed, Args args) {
    std::optional<std::string> tag = args.opt_text("tag");
    if (!managed.state->cabinet->api.set_locale(tag ? std::optional<std::string_view>(*tag) : std::nullopt)) {
        // It would end up inside the Accept-Language header line of every account request.
        args.fail("tag", "the language tag holds a control character");
    }
    co_return Answer::resolve(nullptr);
}

boost::asio::awaitable<Answer> pending_body(const Command& command, Managed, Args args) {
    read_declared_args(command, args);
    std::string message = "команда «" + std::string(command.name) + "» ещё не доступна в этой сборке";
    co_return Answer::reject(error_body_json("internal", message));
}

Answer pairing_code_body(const Command&, Managed& managed, const Args&) {
    auto view = build_pairing_code(*managed.state);
    if (auto* refused = std::get_if<records::ErrorBody>(&view)) return Answer::reject(*refused);
    return Answer::resolve_text(records::json::write_compact(std::get<PairingCodeView>(view)));
}

Answer export_csv_body(const Command&, Managed& managed, const Args& args) {
    std::string name = args.text("name");
    std::string content = args.text("content");
    auto written = write_csv_export(managed.app, name, content);
    if (auto* refused = std::get_if<ExportRefusal>(&written)) {
        records::Refusal refusal(refused->code, refused->message);
        if (refused->detail) refusal = std::move(refusal).with_param("detail", *refused->detail);
        return Answer::reject(std::move(refusal).into_body());
    }
    return Answer::resolve(std::get<std::string>(written));
}

Answer grid_preview_body(const Command&, Managed&, const Args& args) {
    GridPreviewArgs a;
    a.margin = args.number("margin");
    a.leverage = args.number("leverage");
    a.orders = args.get<std::uint32_t>("orders");
    if (a.orders > grid_preview_max_orders) {
        // Bounded work: the preview runs on the main thread and answers one line per order.
        args.fail("orders", "invalid value: integer `" + std::to_string(a.orders) + "`, expected at most " +
                                std::to_string(grid_preview_max_orders) + " orders");
    }
    a.coverage_pct = args.number("coveragePct");
    a.multiplier_pct = args.number("multiplierPct");
    a.log_coef = args.number("logCoef");
    a.grid_shape = args.get<std::optional<records::GridShape>>("gridShape");
    a.power_coef = args.opt_number("powerCoef");
    a.rules = args.get<std::optional<records::requests::LotRules>>("rules");
    a.spot = args.opt_bool("spot");
    return Answer::resolve_text(records::requests::write_grid_preview(grid_preview_totals(a)));
}

}  // namespace zorvan::app::commands
