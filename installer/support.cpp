#include "installer/support.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdlib>

#include <fmt/format.h>
#include <openssl/sha.h>

namespace zorvan::installer {

namespace {

constexpr char hex_digits[] = "0123456789abcdef";

std::string to_hex(const unsigned char* data, std::size_t len) {
    std::string out;
    out.reserve(len * 2);
    for (std::size_t i = 0; i < len; ++i) {
        out += hex_digits[data[i] >> 4];
        out += hex_digits[data[i] & 0xF];
    }
    return out;
}

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

}  // namespace

std::string_view trim(std::string_view text) {
    while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
    return text;
}

base::Result<void, records::Refusal> check_no_downgrade(const std::optional<std::string>& installed,
                                                        std::string_view embedded) {
    if (!installed || !version_is_newer(*installed, embedded)) return {};
    records::Refusal r(records::ErrorCode::DaemonDowngrade,
                       fmt::format("на сервере работает демон {}, а в этой сборке терминала — {}. "
                                   "Ставить более старую версию нельзя: обновите приложение",
                                   *installed, embedded));
    r = std::move(r).with_param("installed", std::string(*installed));
    r = std::move(r).with_param("embedded", std::string(embedded));
    return base::Err{std::move(r)};
}

std::string upload_temp_name() {
    unsigned char bytes[8];
    std::size_t got = 0;
    while (got < sizeof bytes) {
        ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            // Without the kernel's random source nothing about this machine can be trusted.
            std::abort();
        }
        got += static_cast<std::size_t>(n);
    }
    return to_hex(bytes, sizeof bytes);
}

std::string sha256_hex(std::span<const std::uint8_t> bytes) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(bytes.data(), bytes.size(), digest);
    return to_hex(digest, sizeof digest);
}

std::string sha256_hex(std::string_view bytes) {
    return sha256_hex(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                                    bytes.size()));
}

ReportMap& parse_key_values(std::string_view output, ReportMap& into) {
    std::size_t start = 0;
    while (start < output.size()) {
        std::size_t end = output.find('\n', start);
        std::string_view line =
            output.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        start = end == std::string_view::npos ? output.size() : end + 1;
        std::size_t eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        into[std::string(trim(line.substr(0, eq)))] = std::string(trim(line.substr(eq + 1)));
    }
    return into;
}

std::optional<std::string> first_nonempty_line(std::string_view text) {
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        std::string_view line =
            trim(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (!line.empty()) return std::string(line);
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return std::nullopt;
}

base::Result<std::string, ErrorChain> check_script_exit(const ScriptOutput& output,
                                                        std::string_view label) {
    if (output.exit_status == 0) return output.stdout_text;
    auto detail = first_nonempty_line(output.stderr_text);
    if (!detail) detail = first_nonempty_line(output.stdout_text);
    return base::Err{ErrorChain(fmt::format("{}: команда на сервере завершилась с кодом {} — {}", label,
                                            output.exit_status,
                                            detail ? *detail : "сервер не вернул подробностей"))};
}

}  // namespace zorvan::installer
