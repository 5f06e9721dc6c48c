#include "app/commands/args.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace zorvan::app::commands {

namespace {

std::string float_text(double x) {
    if (!std::isfinite(x)) return std::isnan(x) ? "NaN" : (x > 0 ? "inf" : "-inf");
    char buf[64];
    double mag = std::fabs(x);
    if (mag == 0 || (mag >= 1e-5 && mag < 1e16)) {
        auto end = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed).ptr;
        std::string s(buf, end);
        if (s.find('.') == std::string::npos) s += ".0";
        return s;
    }
    auto end = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific).ptr;
    std::string s(buf, end);
    // "1e+07" → "1e+7": no leading zeros in the exponent.
    auto e = s.find('e');
    if (e != std::string::npos && e + 2 < s.size()) {
        std::size_t digits = e + 2;
        while (digits + 1 < s.size() && s[digits] == '0') s.erase(digits, 1);
    }
    return s;
}

std::string type_error(const nlohmann::json& v, std::string_view expecting) {
    return "invalid type: " + describe_found(v) + ", expected " + std::string(expecting);
}

template <typename T>
std::pair<std::optional<T>, std::string> read_integer(const nlohmann::json& v, std::string_view expecting) {
    if (v.is_number_unsigned()) {
        auto n = v.get<std::uint64_t>();
        if (n > static_cast<std::uint64_t>(std::numeric_limits<T>::max()))
            return {std::nullopt, "invalid value: integer `" + std::to_string(n) + "`, expected " + std::string(expecting)};
        return {static_cast<T>(n), {}};
    }
    if (v.is_number_integer()) {
        auto n = v.get<std::int64_t>();
        if constexpr (std::is_unsigned_v<T>) {
            if (n < 0)
                return {std::nullopt, "invalid value: integer `" + std::to_string(n) + "`, expected " + std::string(expecting)};
        }
        return {static_cast<T>(n), {}};
    }
    return {std::nullopt, type_error(v, expecting)};
}

}  // namespace

std::string invalid_args_text(std::string_view key, std::string_view command, std::string_view reason) {
    std::string text = "invalid args `";
    text += key;
    text += "` for command `";
    text += command;
    text += "`: ";
    text += reason;
    return text;
}

std::string describe_found(const nlohmann::json& value) {
    switch (value.type()) {
        case nlohmann::json::value_t::null: return "null";
        case nlohmann::json::value_t::boolean: return value.get<bool>() ? "boolean `true`" : "boolean `false`";
        case nlohmann::json::value_t::number_unsigned: return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
        case nlohmann::json::value_t::number_integer: return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
        case nlohmann::json::value_t::number_float: return "floating point `" + float_text(value.get<double>()) + "`";
        case nlohmann::json::value_t::string: return "string " + nlohmann::json(value).dump();
        case nlohmann::json::value_t::array: return "sequence";
        case nlohmann::json::value_t::object: return "map";
        default: return "bytes";
    }
}

std::pair<std::optional<std::string>, std::string> read_text(const nlohmann::json& v) {
    if (v.is_string()) return {v.get<std::string>(), {}};
    return {std::nullopt, type_error(v, "a string")};
}

std::pair<std::optional<double>, std::string> read_number(const nlohmann::json& v) {
    if (v.is_number()) return {v.get<double>(), {}};
    return {std::nullopt, type_error(v, "f64")};
}

std::pair<std::optional<std::int64_t>, std::string> read_i64(const nlohmann::json& v) {
    return read_integer<std::int64_t>(v, "i64");
}

std::pair<std::optional<std::uint32_t>, std::string> read_u32(const nlohmann::json& v) {
    return read_integer<std::uint32_t>(v, "u32");
}

std::pair<std::optional<std::uint64_t>, std::string> read_u64(const nlohmann::json& v) {
    return read_integer<std::uint64_t>(v, "u64");
}

std::pair<std::optional<bool>, std::string> read_bool(const nlohmann::json& v) {
    if (v.is_boolean()) return {v.get<bool>(), {}};
    return {std::nullopt, type_error(v, "a boolean")};
}

namespace {

std::string variant_list(std::span<const std::string_view> names) {
    std::string out;
    if (names.size() == 1) return "`" + std::string(names[0]) + "`";
    if (names.size() == 2) return "`" + std::string(names[0]) + "` or `" + std::string(names[1]) + "`";
    out = "one of ";
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) out += ", ";
        out += "`" + std::string(names[i]) + "`";
    }
    return out;
}

std::pair<std::optional<std::size_t>, std::string> match_variant(const std::string& name,
                                                                 std::span<const std::string_view> names) {
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] == name) return {i, {}};
    }
    return {std::nullopt, "unknown variant `" + name + "`, expected " + variant_list(names)};
}

}  // namespace

std::pair<std::optional<std::size_t>, std::string> read_enum(const nlohmann::json& v,
                                                             std::span<const std::string_view> names) {
    if (v.is_string()) return match_variant(v.get<std::string>(), names);
    if (v.is_object()) {
        if (v.size() != 1) return {std::nullopt, "invalid value: map, expected map with a single key"};
        auto it = v.begin();
        auto matched = match_variant(it.key(), names);
        if (!matched.first) return matched;
        if (!it.value().is_null()) return {std::nullopt, type_error(it.value(), "unit")};
        return matched;
    }
    return {std::nullopt, type_error(v, "string or map")};
}

Args::Args(std::string_view command, const nlohmann::json& object, bool raw_bytes)
    : command_(command), object_(object), raw_bytes_(raw_bytes) {}

void Args::fail(std::string_view key, std::string_view reason) const {
    throw ArgFailure{invalid_args_text(key, command_, reason)};
}

const nlohmann::json* Args::find(std::string_view key) const {
    if (raw_bytes_) {
        fail(key, "command " + std::string(command_) + " expected a value for key " + std::string(key) +
                      " but the IPC call used a bytes payload");
    }
    if (!object_.is_object()) return nullptr;
    auto it = object_.find(key);
    return it == object_.end() ? nullptr : &*it;
}

const nlohmann::json& Args::required(std::string_view key) const {
    const nlohmann::json* v = find(key);
    if (v == nullptr) fail(key, "command " + std::string(command_) + " missing required key " + std::string(key));
    return *v;
}

const nlohmann::json* Args::optional(std::string_view key) const {
    const nlohmann::json* v = find(key);
    if (v == nullptr || v->is_null()) return nullptr;
    return v;
}

#define ZORVAN_ARG_PAIR(name, opt_name, T, reader)                                        \
    T Args::name(std::string_view key) const { return record<T>(key, reader); }           \
    std::optional<T> Args::opt_name(std::string_view key) const { return opt_record<T>(key, reader); }

ZORVAN_ARG_PAIR(text, opt_text, std::string, read_text)
ZORVAN_ARG_PAIR(number, opt_number, double, read_number)
ZORVAN_ARG_PAIR(i64, opt_i64, std::int64_t, read_i64)
ZORVAN_ARG_PAIR(u32, opt_u32, std::uint32_t, read_u32)
ZORVAN_ARG_PAIR(u64, opt_u64, std::uint64_t, read_u64)
ZORVAN_ARG_PAIR(boolean, opt_bool, bool, read_bool)
#undef ZORVAN_ARG_PAIR

nlohmann::json Args::any(std::string_view key) const {
    return required(key);
}

std::optional<nlohmann::json> Args::opt_any(std::string_view key) const {
    const nlohmann::json* v = optional(key);
    if (v == nullptr) return std::nullopt;
    return *v;
}

}  // namespace zorvan::app::commands
