/*
 * Turns events into single text lines and sends them to an append-only file or to standard output.
 * An event goes to the installed logger, which asks its filter first and only then joins target,
 * message and fields; the sink's formatter puts time and level in front. Start-up has to publish
 * the logger through an atomic pointer before events are kept, and later events read that pointer
 * without a lock. The filter is fixed when the logger is built, so threads can consult it at the
 * same time.
 */
#include "base/logging.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <system_error>

#include <fmt/format.h>
#include <spdlog/formatter.h>
#include <spdlog/logger.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>

namespace zorvan::base::log {
namespace fs = std::filesystem;

namespace {

// Bytes from 0x80 up pass through unchanged, so UTF-8 text stays readable. The loop variable is
// unsigned because a signed char would make those bytes negative and send them into the control
// character branch.
std::string debug_quoted(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out.push_back('"');
    for (unsigned char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20 || c == 0x7f) {
                out += fmt::format("\\u{{{:x}}}", c);
            } else {
                out.push_back(static_cast<char>(c));
            }
        }
    }
    out.push_back('"');
    return out;
}

// Ignores ASCII case, so "WARN" and "warn" are the same. An empty result is not yet an error for
// try_parse, which then tests a bare word as a target.
std::optional<Level> level_from(std::string_view text) {
    std::string lower;
    for (char c : text) lower.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c));
    if (lower == "trace") return Level::trace;
    if (lower == "debug") return Level::debug;
    if (lower == "info") return Level::info;
    if (lower == "warn") return Level::warn;
    if (lower == "error") return Level::error;
    if (lower == "off") return Level::off;
    return std::nullopt;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

bool valid_target(std::string_view t) {
    if (t.empty()) return false;
    for (char c : t) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                  c == ':';
        if (!ok) return false;
    }
    return true;
}

// "a::b" covers "a::b" and "a::b::c", not "a::bc".
bool covers(std::string_view directive, std::string_view target) {
    // A bare level such as "info" is stored with an empty target and so applies everywhere.
    if (directive.empty()) return true;
    if (target.size() < directive.size() || target.substr(0, directive.size()) != directive) return false;
    return target.size() == directive.size() || target.substr(directive.size(), 2) == "::";
}

// Each text is exactly five characters, padded on the left; LineFormatter copies five without
// looking for the end.
const char* level_text(Level level) {
    switch (level) {
    case Level::trace: return "TRACE";
    case Level::debug: return "DEBUG";
    case Level::info: return " INFO";
    case Level::warn: return " WARN";
    case Level::error: return "ERROR";
    case Level::off: break;
    }
    return "  OFF";
}

spdlog::level::level_enum to_spdlog(Level level) {
    switch (level) {
    case Level::trace: return spdlog::level::trace;
    case Level::debug: return spdlog::level::debug;
    case Level::info: return spdlog::level::info;
    case Level::warn: return spdlog::level::warn;
    case Level::error: return spdlog::level::err;
    case Level::off: break;
    }
    return spdlog::level::off;
}

Level from_spdlog(spdlog::level::level_enum level) {
    switch (level) {
    case spdlog::level::trace: return Level::trace;
    case spdlog::level::debug: return Level::debug;
    case spdlog::level::info: return Level::info;
    case spdlog::level::warn: return Level::warn;
    default: return Level::error;
    }
}

// Division rounds toward zero, so times before 1970 need the correction: -1 gives 0 seconds and -1
// microseconds, which becomes -1 and 999999, printed as 1969-12-31T23:59:59.999999Z.
void append_time(std::string& out, std::int64_t time_us) {
    std::int64_t secs = time_us / 1'000'000;
    std::int64_t micros = time_us % 1'000'000;
    if (micros < 0) {
        micros += 1'000'000;
        secs -= 1;
    }
    std::time_t t = static_cast<std::time_t>(secs);
    std::tm tm{};
    gmtime_r(&t, &tm);
    fmt::format_to(std::back_inserter(out), "{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:06}Z", tm.tm_year + 1900,
                   tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, micros);
}

// One event is one line: a line break inside a message or an unquoted value is written as its
// escape, the way quoted values carry theirs.
void append_on_one_line(std::string& out, std::string_view text) {
    // Text values were already escaped when their FieldValue was built and pass unchanged; the
    // message and display values can still hold raw breaks.
    for (char c : text) {
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else {
            out.push_back(c);
        }
    }
}

std::string body(std::string_view target, std::string_view message, Fields fields) {
    std::string out;
    // Only an estimate, with 16 bytes for each field; longer values make the string grow as usual.
    out.reserve(target.size() + message.size() + 16 * fields.size() + 4);
    out.append(target);
    out.append(": ");
    append_on_one_line(out, message);
    for (const Field& f : fields) {
        out.push_back(' ');
        out.append(f.name);
        out.push_back('=');
        append_on_one_line(out, f.value.text());
    }
    return out;
}

// Time and level come from the event; the payload already holds "target: message fields".
class LineFormatter final : public spdlog::formatter {
public:
    explicit LineFormatter(bool colour) : colour_(colour) {}
    void format(const spdlog::details::log_msg& msg, spdlog::memory_buf_t& dest) override {
        std::string head;
        auto us = std::chrono::duration_cast<std::chrono::microseconds>(msg.time.time_since_epoch()).count();
        append_time(head, us);
        head.push_back(' ');
        dest.append(head.data(), head.data() + head.size());
        const char* level = level_text(from_spdlog(msg.level));
        // The colour sink reads this range to colour the level alone. The offsets count from the
        // start of dest, so they are taken right before and after the level is appended; spdlog
        // declares them mutable, which allows this on a const message.
        if (colour_) msg.color_range_start = dest.size();
        dest.append(level, level + 5);
        if (colour_) msg.color_range_end = dest.size();
        dest.push_back(' ');
        dest.append(msg.payload.data(), msg.payload.data() + msg.payload.size());
        dest.push_back('\n');
    }
    // spdlog asks for a clone when another sink needs its own formatter, so the colour choice has
    // to be carried over.
    std::unique_ptr<spdlog::formatter> clone() const override { return std::make_unique<LineFormatter>(colour_); }

private:
    bool colour_;
};

// Appends each line to the file with a single write, so that lines of several threads (and a
// crash right after an event) never leave a half line.
class AppendSink final : public spdlog::sinks::base_sink<std::mutex> {
public:
    // Takes ownership of the descriptor, which the destructor closes.
    explicit AppendSink(int fd) : fd_(fd) {}
    ~AppendSink() override { ::close(fd_); }

protected:
    // base_sink calls this with its mutex held, so lines from different threads can't mix even
    // when the loop needs more than one write.
    void sink_it_(const spdlog::details::log_msg& msg) override {
        spdlog::memory_buf_t line;
        formatter_->format(msg, line);
        const char* p = line.data();
        std::size_t left = line.size();
        while (left > 0) {
            ssize_t n = ::write(fd_, p, left);
            if (n < 0) {
                // A signal arrived before anything was written, so the same bytes are tried again.
                // Any other error drops the rest of the line without telling the caller.
                if (errno == EINTR) continue;
                return;
            }
            p += n;
            left -= static_cast<std::size_t>(n);
        }
    }
    // Nothing is buffered here: each line has gone to the kernel when sink_it_ returns.
    void flush_() override {}

private:
    int fd_;
};

class SpdLogger final : public Logger {
public:
    SpdLogger(std::shared_ptr<spdlog::sinks::sink> sink, Filter filter, std::optional<fs::path> file)
        : logger_("zorvan", std::move(sink)), filter_(std::move(filter)), file_(std::move(file)) {
        // spdlog's own default level is info and would drop trace and debug events that the filter
        // lets through. With trace here, the filter alone decides.
        logger_.set_level(spdlog::level::trace);
    }
    void write(Level level, std::string_view target, std::string_view message, Fields fields) override {
        // Checked before the body is built, so a filtered event costs no formatting.
        if (!filter_.enabled(level, target)) return;
        std::string text = body(target, message, fields);
        // Passed as a string view, the text is logged as it stands; braces in a message aren't
        // read as format placeholders.
        logger_.log(to_spdlog(level), spdlog::string_view_t(text.data(), text.size()));
    }
    bool enabled(Level level, std::string_view target) const override { return filter_.enabled(level, target); }
    std::optional<fs::path> file() const override { return file_; }

private:
    spdlog::logger logger_;
    Filter filter_;
    std::optional<fs::path> file_;
};

std::unique_ptr<Logger> stdout_logger(Filter filter) {
    const char* no_color = std::getenv("NO_COLOR");
    // An empty NO_COLOR counts as unset. Even with colour allowed, automatic mode uses it only
    // when the output is a suitable terminal.
    bool colour = !(no_color && *no_color);
    auto sink = std::make_shared<spdlog::sinks::stdout_color_sink_mt>(colour ? spdlog::color_mode::automatic
                                                                             : spdlog::color_mode::never);
    sink->set_formatter(std::make_unique<LineFormatter>(colour));
    return std::make_unique<SpdLogger>(std::move(sink), std::move(filter), std::nullopt);
}

std::atomic<Logger*> g_logger{nullptr};
std::once_flag g_install_once;

}  // namespace

FieldValue::FieldValue(std::string_view text) : text_(debug_quoted(text)) {}
// fmt writes the shortest digits that read back as the same number: 0.1 gives "0.1", where
// std::to_string would give "0.100000".
FieldValue::FieldValue(double value) : text_(fmt::format("{}", value)) {}

// Empty parts are skipped, but one invalid part rejects the whole text. "warn, a::b=debug" gives
// two directives: an empty target at warn, and a::b at debug.
std::optional<Filter> Filter::try_parse(std::string_view text) {
    Filter filter;
    std::string_view rest = text;
    bool any = false;
    while (true) {
        auto comma = rest.find(',');
        std::string_view part = trim(rest.substr(0, comma));
        if (!part.empty()) {
            auto eq = part.find('=');
            if (eq == std::string_view::npos) {
                // Levels are tried before targets, so a bare "debug" is always a level; a module
                // of that name needs the form "debug=trace".
                auto level = level_from(part);
                if (level) {
                    filter.directives_.push_back({std::string(), *level});
                } else if (valid_target(part)) {
                    // A bare target enables everything of that module.
                    filter.directives_.push_back({std::string(part), Level::trace});
                } else {
                    return std::nullopt;
                }
            } else {
                std::string_view target = trim(part.substr(0, eq));
                auto level = level_from(trim(part.substr(eq + 1)));
                if (!level || !valid_target(target)) return std::nullopt;
                filter.directives_.push_back({std::string(target), *level});
            }
            any = true;
        }
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    // Text such as "" or " , " holds no directive and counts as invalid, so parse falls back to
    // its default.
    if (!any) return std::nullopt;
    return filter;
}

Filter Filter::parse(std::optional<std::string_view> directives) {
    if (directives) {
        if (auto f = try_parse(*directives)) return *f;
    }
    Filter def;
    def.directives_.push_back({std::string(), Level::info});
    return def;
}

bool Filter::enabled(Level level, std::string_view target) const {
    if (level == Level::off) return false;
    const Directive* best = nullptr;
    for (const Directive& d : directives_) {
        // Covering targets are prefixes of the same text, so the longest is the most specific.
        // With >=, the later of two equal targets wins: "a=info,a=debug" gives debug.
        if (covers(d.target, target) && (!best || d.target.size() >= best->target.size())) best = &d;
    }
    // Without a bare level, targets that no directive covers stay silent: "a::b=debug" alone drops
    // even errors of module c.
    if (!best) return false;
    return best->level != Level::off && level >= best->level;
}

// Builds the same layout as LineFormatter without filter or sink, so a change to the line format
// has to be made in both.
std::string format_line(std::int64_t time_us, Level level, std::string_view target, std::string_view message,
                        Fields fields) {
    std::string out;
    append_time(out, time_us);
    out.push_back(' ');
    out.append(level_text(level));
    out.push_back(' ');
    out.append(body(target, message, fields));
    out.push_back('\n');
    return out;
}

std::unique_ptr<Logger> open_logger(const std::optional<fs::path>& folder, Filter filter) {
    if (!folder) return stdout_logger(std::move(filter));
    std::error_code ec;
    fs::create_directories(*folder, ec);
    if (ec || !fs::is_directory(*folder, ec)) return stdout_logger(std::move(filter));
    fs::path file = *folder / "zorvan.log";
    auto size = fs::file_size(file, ec);
    // A missing file sets ec, and file_size then returns the largest possible number, so ec is
    // tested first. The size is checked only here, before opening: a descriptor opened earlier
    // would follow the renamed file, and a running process can grow the log past the limit.
    if (!ec && size > max_log_size) {
        fs::rename(file, *folder / "zorvan.log.1", ec);  // replaces an older backup; failure ignored
    }
    // O_APPEND puts each write at the current end of the file, and O_CLOEXEC keeps the descriptor
    // out of programs this process starts.
    int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return stdout_logger(std::move(filter));
    auto sink = std::make_shared<AppendSink>(fd);
    sink->set_formatter(std::make_unique<LineFormatter>(false));
    return std::make_unique<SpdLogger>(std::move(sink), std::move(filter), file);
}

void init_logging(const std::optional<fs::path>& folder) {
    bool installed = false;
    std::call_once(g_install_once, [&] {
        const char* env = std::getenv("ZORVAN_LOG");
        Filter filter = Filter::parse(env ? std::optional<std::string_view>(env) : std::nullopt);
        // Lives until the process ends: threads may log during exit.
        g_logger.store(open_logger(folder, std::move(filter)).release(), std::memory_order_release);
        installed = true;
    });
    // call_once skips the lambda on a second call, so the local flag stays false and the process
    // aborts.
    if (!installed) {
        std::fputs("Unable to install global subscriber\n", stderr);
        std::abort();
    }
}

void event(Level level, std::string_view target, std::string_view message, Fields fields) {
    Logger* logger = g_logger.load(std::memory_order_acquire);
    if (logger) logger->write(level, target, message, fields);
}

bool enabled(Level level, std::string_view target) {
    Logger* logger = g_logger.load(std::memory_order_acquire);
    return logger && logger->enabled(level, target);
}

}  // namespace zorvan::base::log
