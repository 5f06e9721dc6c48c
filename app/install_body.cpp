/*
 * Installs or updates the daemon on a server and records the result on this device. The order is
 * program file, login, maintenance key, host-key pin, remote run, access token and finally the
 * server record, and the first failure ends the run with an error reply. An update is the same run
 * with its parameters filled in from the saved record and the stored key. A process-wide lock lets
 * one run proceed and refuses a second at once.
 */
#include "app/install_body.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

#include <fmt/format.h>

#include "app/error_reply.h"
#include "installer/maintenance_key.h"

namespace zorvan::app {

namespace {

using records::ErrorBody;
using records::ErrorCode;

constexpr std::string_view program_version = "1.6.1";
const std::string missing_program =
    "в этой сборке нет программы для сервера. Если вы запустили клиент в dev-режиме, соберите её: "
    "./scripts/dev.sh --daemon";

const std::string unreadable_key =
    "сохранённый ключ обслуживания не читается — отключите сервер в настройках и подключите его заново";

// One install or update at a time: two runs against one server would race on its files.
std::mutex install_running;

// Wraps an error chain as a failed result with the general classification. The remote run below
// uses the install classification instead, so its untyped failures are reported as install_failed.
base::Err<ErrorBody> refused(ErrorChain e) { return base::Err{refusal_from_error(std::move(e))}; }

}  // namespace

base::Result<installer::ServerProgram, ErrorChain> load_server_program(
    const std::optional<std::filesystem::path>& resource_dir) {
    if (!resource_dir) return base::Err{ErrorChain("папка ресурсов приложения не найдена").context(missing_program)};
    const auto path = *resource_dir / server_program_resource;
    // Read with the system calls: a folder in the file's place, or a disk that fails, is a read
    // error like a missing file, not an exception from inside a stream buffer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return base::Err{ErrorChain("не удалось открыть " + path.string()).context(missing_program)};
    std::vector<std::uint8_t> bytes;
    bool failed = false;
    for (;;) {
        const std::size_t at = bytes.size();
        // Room for 1 MiB (1,048,576 bytes) is added before each read and cut back to what arrived.
        // With 2,097,152 bytes held and 300 more read, the size becomes 2,097,452.
        bytes.resize(at + (1u << 20));
        const ssize_t n = ::read(fd, bytes.data() + at, bytes.size() - at);
        if (n < 0 && errno == EINTR) {
            // An interrupted read delivered nothing, so the added room is removed before the
            // retry; otherwise its zero bytes would stay in the middle of the program.
            bytes.resize(at);
            continue;
        }
        bytes.resize(at + (n > 0 ? static_cast<std::size_t>(n) : 0));
        // Zero means the end of the file and a negative count a failed read. Both leave the loop,
        // so the descriptor is closed on either path.
        if (n <= 0) {
            failed = n < 0;
            break;
        }
    }
    ::close(fd);
    if (failed) return base::Err{ErrorChain("не удалось прочитать " + path.string()).context(missing_program)};
    // This size check also guarantees that the four bytes inspected next exist. The smallest
    // accepted size is 1,000,001 bytes.
    if (bytes.size() <= 1000000)
        return base::Err{ErrorChain(fmt::format("программа для сервера повреждена: {} байт", bytes.size()))};
    if (bytes[0] != 0x7F || bytes[1] != 'E' || bytes[2] != 'L' || bytes[3] != 'F')
        return base::Err{ErrorChain("программа для сервера не является Linux-исполняемым файлом")};
    return installer::ServerProgram{std::move(bytes), std::string(program_version)};
}

base::Result<std::string, ErrorBody> install_or_update_daemon(InstallContext& ctx, records::InstallParams params) {
    // The lock is held until the function returns, so it covers the local writes as well as the
    // remote run.
    std::unique_lock running(install_running, std::try_to_lock);
    if (!running.owns_lock()) {
        return base::Err{records::refusal_with_detail(ErrorCode::InstallFailed,
                                                      "установка уже идёт — дождитесь её окончания")
                             .into_body()};
    }

    // Loaded first, so a missing or damaged program ends the run before a key is created or a
    // server contacted.
    auto program = load_server_program(ctx.resource_dir);
    if (!program) return refused(std::move(program).error());

    installer::SshAuth auth;
    // A password wins when both credentials are given, and an empty field counts as absent. The
    // passphrase is used only together with a private key.
    if (params.password && !params.password->empty()) {
        auth = installer::SshPassword{params.password->expose()};
    } else if (params.private_key && !params.private_key->empty()) {
        std::optional<std::string> phrase;
        if (params.key_passphrase) phrase = params.key_passphrase->expose();
        auth = installer::SshKey{params.private_key->expose(), std::move(phrase)};
    } else {
        return base::Err{records::error_body_new(ErrorCode::SshAuthRequired, "укажите пароль root или приватный SSH-ключ")};
    }

    // This key is separate from the login above: its public line goes into the plan, while `auth`
    // opens the session. An existing key is reused, and one that cannot be parsed stops the run
    // instead of being replaced.
    auto stored_key = ctx.store.get_secret(vps_maintenance_ssh_key);
    if (!stored_key) return refused(std::move(stored_key).error());
    installer::MaintenanceKey key;
    if (*stored_key) {
        auto line = installer::load_maintenance_key(**stored_key);
        // What to do comes first; the parse error itself follows, for whoever reads it further.
        if (!line) return refused(std::move(line).error().context(unreadable_key));
        key = {**stored_key, *line};
    } else {
        auto made = installer::generate_maintenance_key();
        if (!made) return refused(std::move(made).error());
        // Stored before any connection: the server must never hold a line whose key is lost.
        if (auto w = ctx.store.set_secret(vps_maintenance_ssh_key, made->private_openssh); !w)
            return refused(std::move(w).error());
        key = std::move(*made);
    }

    const Settings before = ctx.store.load_settings();
    // Servers are compared by the host text alone, so a changed port still counts as the same
    // server, while another spelling of the host does not.
    const bool same_server = before.vps && before.vps->host == params.host;
    std::optional<std::string> pin;
    // A pin is set only for the recorded host with a known fingerprint. In other cases the plan
    // carries none.
    if (same_server && !before.vps->host_fingerprint.empty()) pin = before.vps->host_fingerprint;

    installer::InstallPlan plan{params.host,   params.ssh_port,      params.user, std::move(auth), pin,
                                std::move(*program), key.public_line, params.daemon_port, params.rotate_token};
    auto report = installer::run_install(
        std::move(plan),
        [&](std::string_view step) { ctx.app.emit("install://progress", nlohmann::json{{"step", step}}); },
        ctx.options);
    if (!report) return base::Err{install_refusal_from_error(std::move(report).error())};

    // A token in the report replaces the stored one. Without it the server kept its old token, so
    // this device must already hold the matching one.
    if (report->pairing_token) {
        if (auto w = ctx.store.set_secret(daemon_pairing_token, *report->pairing_token); !w)
            return refused(std::move(w).error());
    } else {
        auto token = ctx.store.get_secret(daemon_pairing_token);
        if (!token) return refused(std::move(token).error());
        // A kept token belongs to the server it was issued by: one stored for another server
        // would be sent to this one and refused, while the install looked successful.
        const bool token_is_this_servers =
            same_server && (before.vps->host_fingerprint.empty() ||
                            before.vps->host_fingerprint == report->host_fingerprint);
        // For example, if the record has fingerprint X and the run reports Y, the stored token is
        // not accepted even though the host is the same. An empty recorded fingerprint lets the
        // matching host decide.
        if (!*token || !token_is_this_servers) {
            return base::Err{records::error_body_new(
                ErrorCode::DaemonTokenLost, "сервер уже был настроен, но токен доступа утерян — выпустите новый")};
        }
    }

    // The record is saved last, after the token is settled, so a failure before this point leaves
    // the earlier record in place.
    VpsRecord record{params.host,          params.ssh_port,      params.daemon_port,
                     report->host_fingerprint, report->spki_sha256, report->daemon_version};
    // Settings are read again instead of reusing `before`, so other settings saved during the long
    // remote run are not overwritten with old values.
    Settings after = ctx.store.load_settings();
    after.vps = std::move(record);
    if (auto w = ctx.store.save_settings(after); !w) return refused(std::move(w).error());

    return report->was_installed ? "Демон обновлён до версии " + report->daemon_version
                                 : "Демон установлен, версия " + report->daemon_version;
}

// Must not take the install lock itself: the shared body takes it, and a std::mutex cannot be
// locked twice by one thread.
base::Result<std::string, ErrorBody> update_daemon(InstallContext& ctx) {
    const Settings settings = ctx.store.load_settings();
    if (!settings.vps) {
        return base::Err{records::error_body_new(ErrorCode::VpsNotConnected,
                                                 "сервер ещё не подключён — запустите мастер установки")};
    }
    auto key = ctx.store.get_secret(vps_maintenance_ssh_key);
    if (!key) return refused(std::move(key).error());
    if (!*key) {
        return base::Err{records::error_body_new(ErrorCode::SshKeyMissing,
                                                 "нет ключа обслуживания — переподключите VPS через мастер")};
    }
    records::InstallParams params;
    params.host = settings.vps->host;
    params.ssh_port = settings.vps->ssh_port;
    params.daemon_port = settings.vps->daemon_port;
    params.user = "root";
    // The maintenance key serves as the login here. No password is set, so the shared body chooses
    // its private-key branch.
    params.private_key = records::SecretText(**key);
    return install_or_update_daemon(ctx, std::move(params));
}

}  // namespace zorvan::app
