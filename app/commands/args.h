#pragma once
// Reading a command's arguments from the page's JSON object. Each value is read by its type's
// reader; the first value that cannot be read ends the call with the plain rejection text
// "invalid args `key` for command `name`: ...".

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "records/json/json.h"

namespace zorvan::app::commands {

// Thrown by the readers below and caught by the dispatcher's command wrapper, which rejects
// the call with `text`; it never leaves the wrapper.
struct ArgFailure {
    std::string text;
};

class Args {
public:
    // `raw_bytes`: the page sent bytes instead of a JSON object, so no key can be read.
    Args(std::string_view command, const nlohmann::json& object, bool raw_bytes = false);

    // The value under `key` read as T; a std::optional T is absent for a missing key or null.
    template <typename T>
    T get(std::string_view key) const {
        check_bytes(key);
        auto read = records::json::read_arg<T>(object_, key, command_);
        if (!read) throw ArgFailure{std::move(read).error()};
        return std::move(read).value();
    }

    std::string text(std::string_view key) const { return get<std::string>(key); }
    std::optional<std::string> opt_text(std::string_view key) const { return get<std::optional<std::string>>(key); }
    double number(std::string_view key) const { return get<double>(key); }
    std::optional<double> opt_number(std::string_view key) const { return get<std::optional<double>>(key); }
    std::optional<bool> opt_bool(std::string_view key) const { return get<std::optional<bool>>(key); }

    std::string_view command() const { return command_; }
    // Rejects the call over `key` with the reader's reason.
    [[noreturn]] void fail(std::string_view key, std::string_view reason) const;

private:
    void check_bytes(std::string_view key) const;

    std::string_view command_;
    const nlohmann::json& object_;
    bool raw_bytes_;
};

}  // namespace zorvan::app::commands
