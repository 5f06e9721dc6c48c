#pragma once
// Reading a command's arguments from the page's JSON object. Each reader takes the value under
// one key and converts it to the type the command declares; the first value that cannot be
// read ends the call with the plain rejection text "invalid args `key` for command `name`: ...".

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace zorvan::app::commands {

// Thrown by the readers below and caught by the dispatcher's command wrapper, which rejects
// the call with `text`; it never leaves the wrapper.
struct ArgFailure {
    std::string text;
};

// "invalid args `{key}` for command `{command}`: {reason}".
std::string invalid_args_text(std::string_view key, std::string_view command, std::string_view reason);

class Args {
public:
    // `raw_bytes`: the page sent bytes instead of a JSON object, so no key can be read.
    Args(std::string_view command, const nlohmann::json& object, bool raw_bytes = false);

    std::string text(std::string_view key) const;
    std::optional<std::string> opt_text(std::string_view key) const;
    double number(std::string_view key) const;
    std::optional<double> opt_number(std::string_view key) const;
    std::int64_t i64(std::string_view key) const;
    std::optional<std::int64_t> opt_i64(std::string_view key) const;
    std::uint32_t u32(std::string_view key) const;
    std::optional<std::uint32_t> opt_u32(std::string_view key) const;
    std::uint64_t u64(std::string_view key) const;
    std::optional<std::uint64_t> opt_u64(std::string_view key) const;
    bool boolean(std::string_view key) const;
    std::optional<bool> opt_bool(std::string_view key) const;
    // Any JSON value, null included; only an absent key is refused.
    nlohmann::json any(std::string_view key) const;
    // Absent for a missing key or null.
    std::optional<nlohmann::json> opt_any(std::string_view key) const;

    // A present value (null counts as present) read by `read`, which returns the value or
    // the reader's reason text.
    template <typename T, typename Reader>
    T record(std::string_view key, Reader&& read) const {
        const nlohmann::json& value = required(key);
        auto result = read(value);
        if (!result.first) fail(key, result.second);
        return std::move(*result.first);
    }
    // Absent for a missing key or null; anything else is read by `read`.
    template <typename T, typename Reader>
    std::optional<T> opt_record(std::string_view key, Reader&& read) const {
        const nlohmann::json* value = optional(key);
        if (value == nullptr) return std::nullopt;
        auto result = read(*value);
        if (!result.first) fail(key, result.second);
        return std::move(*result.first);
    }

    std::string_view command() const { return command_; }
    [[noreturn]] void fail(std::string_view key, std::string_view reason) const;

private:
    // The value of a required key (null included); a missing key fails.
    const nlohmann::json& required(std::string_view key) const;
    // The value of an optional key, or nullptr when it is missing or null.
    const nlohmann::json* optional(std::string_view key) const;
    const nlohmann::json* find(std::string_view key) const;

    std::string_view command_;
    const nlohmann::json& object_;
    bool raw_bytes_;
};

// The reader's description of a value that has the wrong JSON kind: "null",
// "integer `5`", "floating point `2.5`", "string \"x\"", "sequence", "map", ...
std::string describe_found(const nlohmann::json& value);

// Primitive conversions from one JSON value; each answers the value or the reason text.
std::pair<std::optional<std::string>, std::string> read_text(const nlohmann::json& v);
std::pair<std::optional<double>, std::string> read_number(const nlohmann::json& v);
std::pair<std::optional<std::int64_t>, std::string> read_i64(const nlohmann::json& v);
std::pair<std::optional<std::uint32_t>, std::string> read_u32(const nlohmann::json& v);
std::pair<std::optional<std::uint64_t>, std::string> read_u64(const nlohmann::json& v);
std::pair<std::optional<bool>, std::string> read_bool(const nlohmann::json& v);
// A unit enumeration from a value: its name as a string, or an object whose single key is the
// name and whose value is null. Answers the name's position in `names`.
std::pair<std::optional<std::size_t>, std::string> read_enum(const nlohmann::json& v,
                                                             std::span<const std::string_view> names);

}  // namespace zorvan::app::commands
