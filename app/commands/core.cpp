// The commands answered by the application core itself.
#include <variant>

#include "app/commands/bodies.h"

namespace zorvan::app::commands {

namespace {

constexpr std::string_view app_version_text = "1.6.1";
// The platform this build runs on; the page uses it to word platform-specific hints.
constexpr std::string_view app_platform_text = "linux";

constexpr std::string_view grid_shape_names[] = {"offset", "power"};
constexpr std::string_view stop_kind_names[] = {"close_and_continue", "close_and_stop", "keep_position",
                                                "after_cycle"};
constexpr std::string_view timeframe_names[] = {"1", "3", "5", "15", "30", "60", "120", "240", "D"};

template <typename Reader>
void check_value(const Args& args, const ArgSpec& spec, Reader&& read) {
    if (spec.optional) {
        (void)args.opt_record<int>(spec.key, [&](const nlohmann::json& v) {
            auto r = read(v);
            return std::pair<std::optional<int>, std::string>{r.first ? std::optional<int>(0) : std::nullopt, r.second};
        });
    } else {
        (void)args.record<int>(spec.key, [&](const nlohmann::json& v) {
            auto r = read(v);
            return std::pair<std::optional<int>, std::string>{r.first ? std::optional<int>(0) : std::nullopt, r.second};
        });
    }
}

}  // namespace

nlohmann::json error_body_json(std::string_view code, std::string_view message, nlohmann::json params) {
    nlohmann::json body = {{"code", code}, {"message", message}};
    if (params.is_object() && !params.empty()) body["params"] = std::move(params);
    return body;
}

void read_declared_args(const Command& command, const Args& args) {
    for (const ArgSpec& spec : command.args) {
        switch (spec.type) {
            case ArgType::text: check_value(args, spec, read_text); break;
            case ArgType::number: check_value(args, spec, read_number); break;
            case ArgType::i64: check_value(args, spec, read_i64); break;
            case ArgType::u32: check_value(args, spec, read_u32); break;
            case ArgType::u64: check_value(args, spec, read_u64); break;
            case ArgType::boolean: check_value(args, spec, read_bool); break;
            case ArgType::any:
                if (spec.optional) {
                    (void)args.opt_any(spec.key);
                } else {
                    (void)args.any(spec.key);
                }
                break;
            case ArgType::record: {
                std::span<const std::string_view> names;
                if (spec.record_name == "GridShape") names = grid_shape_names;
                if (spec.record_name == "StopKind") names = stop_kind_names;
                if (spec.record_name == "Timeframe") names = timeframe_names;
                if (!names.empty()) {
                    check_value(args, spec, [names](const nlohmann::json& v) { return read_enum(v, names); });
                } else if (spec.optional) {
                    // Records whose readers come with their commands: taken as JSON values here.
                    (void)args.opt_any(spec.key);
                } else {
                    (void)args.any(spec.key);
                }
                break;
            }
        }
    }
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
    if (auto* error = std::get_if<StoreError>(&read)) {
        std::string text = error->text();
        return Answer::reject(error_body_json("client_internal", text, {{"detail", text}}));
    }
    return Answer::resolve(std::get<std::optional<std::string>>(read).has_value());
}

boost::asio::awaitable<Answer> set_locale_body(const Command&, Managed managed, Args args) {
    std::optional<std::string> tag = args.opt_text("tag");
    managed.state->cabinet->api.set_locale(tag ? std::optional<std::string_view>(*tag) : std::nullopt);
    co_return Answer::resolve(nullptr);
}

boost::asio::awaitable<Answer> pending_body(const Command& command, Managed, Args args) {
    read_declared_args(command, args);
    std::string message = "команда «" + std::string(command.name) + "» ещё не доступна в этой сборке";
    co_return Answer::reject(error_body_json("internal", message));
}

// Filled in below as their parts land.
Answer pairing_code_body(const Command& command, Managed&, const Args& args) {
    read_declared_args(command, args);
    return Answer::reject(error_body_json("internal", "команда «pairing_code» ещё не доступна в этой сборке"));
}

Answer export_csv_body(const Command& command, Managed&, const Args& args) {
    read_declared_args(command, args);
    return Answer::reject(error_body_json("internal", "команда «export_csv» ещё не доступна в этой сборке"));
}

Answer grid_preview_body(const Command& command, Managed&, const Args& args) {
    read_declared_args(command, args);
    return Answer::reject(error_body_json("internal", "команда «grid_preview» ещё не доступна в этой сборке"));
}

}  // namespace zorvan::app::commands
