#pragma once
// The process-wide log: one text line per event in zorvan.log of the per-user log folder.
//
// Use from any thread, at any time (events before start-up has installed the logger are
// dropped):
//
//   #include "base/logging.h"
//   namespace log = zorvan::base::log;
//   log::info("vokla_zorvan_app_lib::store", "settings written");
//   log::warn("vokla_zorvan_app_lib::store", "credential read failed",
//             {{"entry", "daemon_pairing_token"}, {"status", 3}});
//   log::info("vokla_zorvan_app_lib::pairing", "applied", {{"path", log::display(p.string())}});
//
// The target names the emitting module, "vokla_zorvan_app_lib::<module>" for the application
// library. A text field is written in its debugging form (in double quotes, escaped); numbers
// and booleans as they are; wrap a value in log::display(...) to write it unquoted. Never log a
// secret: name the credential entry, not its value.
//
// A line looks like
//   2026-12-15T03:41:07.123456Z  INFO vokla_zorvan_app_lib::share_link: message name="v" n=3
//
// The level filter comes from the environment variable ZORVAN_LOG: comma-separated directives,
// each "level" or "target=level" (level: trace, debug, info, warn, error, off); a target
// directive covers that module and the modules below it ("a::b" covers "a::b::c"), the longest
// matching one wins. Unset or invalid: "info".

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace zorvan::base::log {

enum class Level : std::uint8_t { trace = 0, debug = 1, info = 2, warn = 3, error = 4, off = 5 };

// A value written unquoted (its display form).
struct Display {
    std::string text;
};
inline Display display(std::string text) { return Display{std::move(text)}; }

// One named field's value, already turned into its written form.
class FieldValue {
public:
    FieldValue(std::string_view text);  // NOLINT: debugging form, quoted
    FieldValue(const char* text) : FieldValue(std::string_view(text)) {}  // NOLINT
    FieldValue(const std::string& text) : FieldValue(std::string_view(text)) {}  // NOLINT
    FieldValue(Display value) : text_(std::move(value.text)) {}  // NOLINT
    FieldValue(bool value) : text_(value ? "true" : "false") {}  // NOLINT
    template <typename T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>, int> = 0>
    FieldValue(T value) : text_(std::to_string(value)) {}  // NOLINT
    FieldValue(double value);  // NOLINT
    const std::string& text() const { return text_; }

private:
    std::string text_;
};

struct Field {
    std::string_view name;
    FieldValue value;
};
using Fields = std::initializer_list<Field>;

void event(Level level, std::string_view target, std::string_view message, Fields fields = {});
inline void trace(std::string_view target, std::string_view message, Fields fields = {}) {
    event(Level::trace, target, message, fields);
}
inline void debug(std::string_view target, std::string_view message, Fields fields = {}) {
    event(Level::debug, target, message, fields);
}
inline void info(std::string_view target, std::string_view message, Fields fields = {}) {
    event(Level::info, target, message, fields);
}
inline void warn(std::string_view target, std::string_view message, Fields fields = {}) {
    event(Level::warn, target, message, fields);
}
inline void error(std::string_view target, std::string_view message, Fields fields = {}) {
    event(Level::error, target, message, fields);
}
// Whether an event of this level and target would be written (to skip costly formatting).
bool enabled(Level level, std::string_view target);

// --- below: start-up and tests -----------------------------------------------------------------

// Level filter directives as ZORVAN_LOG holds them.
class Filter {
public:
    // Invalid or absent text gives the default filter ("info").
    static Filter parse(std::optional<std::string_view> directives);
    static std::optional<Filter> try_parse(std::string_view directives);
    bool enabled(Level level, std::string_view target) const;

private:
    struct Directive {
        std::string target;  // empty: every target
        Level level;
    };
    std::vector<Directive> directives_;
};

// The text of one line, ended by a line feed; `time_us` is microseconds since the Unix epoch.
std::string format_line(std::int64_t time_us, Level level, std::string_view target,
                        std::string_view message, Fields fields);

// One installed log destination.
class Logger {
public:
    virtual ~Logger() = default;
    virtual void write(Level level, std::string_view target, std::string_view message, Fields fields) = 0;
    virtual bool enabled(Level level, std::string_view target) const = 0;
    // The file written to; empty for standard output.
    virtual std::optional<std::filesystem::path> file() const = 0;
};

constexpr std::uintmax_t max_log_size = 4u * 1024u * 1024u;

// Prepares the folder (creating it, moving an oversized zorvan.log to zorvan.log.1) and opens
// zorvan.log for appending; standard output when there is no usable folder or file.
std::unique_ptr<Logger> open_logger(const std::optional<std::filesystem::path>& folder, Filter filter);

// Installs the process-wide logger with the filter of ZORVAN_LOG. Called once, by start-up; a
// second call ends the process.
void init_logging(const std::optional<std::filesystem::path>& folder);

}  // namespace zorvan::base::log
