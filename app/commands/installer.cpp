// The installer area's part of the command table: installing and updating the daemon on the
// user's server, checking the paired daemon, and forgetting the server.
#include "app/commands/installer.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <boost/asio/cancellation_state.hpp>
#include <boost/asio/this_coro.hpp>

#include "app/commands/areas.h"
#include "app/commands/daemon.h"
#include "app/commands/table.h"
#include "app/daemon_target.h"
#include "app/error_reply.h"
#include "app/install_body.h"
#include "app/runtime.h"
#include "base/logging.h"
#include "client/daemon_api.h"
#include "installer/maintenance_key.h"
#include "installer/server_scripts.h"
#include "installer/ssh_script.h"
#include "installer/ssh_session.h"
#include "installer/support.h"
#include "records/daemon/coins_response.h"
#include "records/daemon/daemon_info.h"
#include "records/errors/typed_errors.h"
#include "records/requests/secret.h"
#include "records/views/replies.h"

namespace zorvan::records::json {

template <class Tree>
void Codec<app::commands::InstallParamsArg>::read_tree(const typename Tree::Node& n,
                                                       app::commands::InstallParamsArg& out) {
    try {
        Codec<InstallParams>::template read_tree<Tree>(n, out.value);
    } catch (ReadFailure& failure) {
        // In the array form every string may be a secret one place off (a password typed into
        // the port's place); in the object form the three secret members.
        std::vector<std::string_view> secrets;
        auto take = [&](const nlohmann::json& v) {
            if (v.is_string() && !v.get_ref<const std::string&>().empty()) secrets.push_back(v.get_ref<const std::string&>());
        };
        if (n.is_array()) {
            for (const auto& v : n) take(v);
        } else if (n.is_object()) {
            for (const char* key : {"password", "private_key", "key_passphrase"}) {
                if (auto it = n.find(key); it != n.end()) take(*it);
            }
        }
        failure.error().message = redact_secrets(std::move(failure.error().message), secrets);
        throw;
    }
}

}  // namespace zorvan::records::json

namespace zorvan::app::commands {

namespace {

namespace log = base::log;
using records::ErrorBody;
using records::ErrorCode;

constexpr std::string_view target = "vokla_zorvan_app_lib::installer";

// While the calling task waits on blocking SSH work, a cancellation of the task (the window is
// closing) stops that work instead of leaving the runtime to wait for a whole install. The
// handler stays on the task's slot until the next asynchronous operation completes, so call
// this right before awaiting the work.
void stop_ssh_when_cancelled(boost::asio::cancellation_state state, std::shared_ptr<installer::SshCancel> cancel) {
    auto slot = state.slot();
    if (slot.is_connected()) slot.assign([cancel = std::move(cancel)](boost::asio::cancellation_type) { cancel->cancel(); });
}

Answer install_answer(const base::Result<std::string, ErrorBody>& done) {
    if (!done) return Answer::reject(done.error());
    return Answer::resolve(*done);
}

boost::asio::awaitable<Answer> vps_install(Managed m, VpsInstallArgs a) {
    auto cancel = std::make_shared<installer::SshCancel>();
    InstallContext ctx{*m.state->store, m.app, m.app.resource_dir(), installer::InstallOptions{{}, cancel}};
    auto work = [&ctx, &a] { return install_or_update_daemon(ctx, std::move(a.params.value)); };
    stop_ssh_when_cancelled(co_await boost::asio::this_coro::cancellation_state, cancel);
    auto done = co_await run_blocking(work);
    co_return install_answer(done);
}

boost::asio::awaitable<Answer> daemon_update(Managed m, NoArgs) {
    auto cancel = std::make_shared<installer::SshCancel>();
    InstallContext ctx{*m.state->store, m.app, m.app.resource_dir(), installer::InstallOptions{{}, cancel}};
    auto work = [&ctx] { return update_daemon(ctx); };
    stop_ssh_when_cancelled(co_await boost::asio::this_coro::cancellation_state, cancel);
    auto done = co_await run_blocking(work);
    co_return install_answer(done);
}

boost::asio::awaitable<Answer> daemon_sync(Managed m, NoArgs) {
    auto daemon = co_await open_daemon(m);
    if (!daemon) co_return std::move(daemon).error();
    auto info = co_await daemon.value().call<records::InfoResponse>(client::api::info());
    if (!info) co_return reject(info.error());

    records::DaemonSyncReport report;
    report.version = info->version;
    report.daemon_protocol = info->protocol_version;
    report.client_protocol = client::CLIENT_PROTOCOL;
    report.disk_free_bytes = info->disk_free_bytes;
    // Equality, not order: a newer daemon is as unusable as an older one, and the two numbers
    // tell the page which side is behind.
    report.protocol_ok = info->protocol_version == client::CLIENT_PROTOCOL;
    if (report.protocol_ok) {
        report.quote_asset = info->quote_asset;
        report.exchange = std::string(enum_names(info->exchange)[static_cast<std::size_t>(info->exchange)]);
        report.connections = std::move(info->connections);
    }
    co_return resolve_record(report);
}

std::string joined_symbols(const std::vector<std::string>& symbols) {
    std::string out;
    for (const auto& s : symbols) {
        if (!out.empty()) out += ", ";
        out += s;
    }
    return out;
}

// A coin that could still hold an exchange position refuses the unbinding: one that did not
// come back after the daemon's restart first, then one in position.
std::optional<ErrorBody> position_refusal(const records::CoinsResponse& coins) {
    std::vector<std::string> symbols;
    for (const auto& c : coins.not_resumed) symbols.push_back(c.symbol);
    if (!symbols.empty()) {
        const std::string list = joined_symbols(symbols);
        return records::Refusal(ErrorCode::CoinsNotResumed,
                                "монеты " + list +
                                    " не поднялись после перезапуска, и позиции у них могут быть. Поднимите или "
                                    "уберите их, прежде чем отвязывать сервер")
            .with_param("symbols", list)
            .into_body();
    }
    for (const auto& c : coins.coins)
        if (c.in_position) symbols.push_back(c.symbol);
    if (!symbols.empty()) {
        const std::string list = joined_symbols(symbols);
        return records::Refusal(ErrorCode::PositionOpenUnpair,
                                "открыта позиция: " + list + ". Закройте её, прежде чем отвязывать сервер")
            .with_param("symbols", list)
            .into_body();
    }
    return std::nullopt;
}

// The daemon removed from the server as root with the maintenance key: service, program, data
// and the key's own line in root's authorized keys. Blocking.
std::optional<ErrorBody> remove_from_server(const VpsRecord& vps, const std::string& key_text,
                                            const std::string& key_line,
                                            const std::shared_ptr<installer::SshCancel>& cancel) {
    installer::SshTarget to{vps.host, vps.ssh_port, "root", installer::SshKey{key_text, std::nullopt},
                            std::nullopt};
    if (!vps.host_fingerprint.empty()) to.expected_fingerprint = vps.host_fingerprint;
    auto failed = [](const ErrorChain& e) {
        // The failure's own text, without its causes; a changed host key is the reason itself
        // and must not hide under the connection's context.
        const auto* changed = e.find<records::HostKeyChanged>();
        const std::string text = changed ? changed->display() : e.display();
        return records::refusal_with_detail(ErrorCode::UnpairFailed, "не удалось очистить сервер: " + text)
            .with_param("detail", text)
            .into_body();
    };
    auto session = installer::ssh_connect(to, {}, cancel);
    if (!session) return failed(session.error());
    auto out = installer::ssh_run_script(*session, installer::uninstall_script(true, key_line));
    if (!out) return failed(out.error());
    if (auto checked = installer::check_script_exit(*out, "удаление"); !checked) return failed(checked.error());
    return std::nullopt;
}

// This device forgets the server: the live relay stops, the record goes, then the token and the
// maintenance key. Blocking (credential store).
std::optional<ErrorBody> forget_locally(AppState& state) {
    std::shared_ptr<LiveHandle> live;
    if (state.live) {
        std::lock_guard lock(state.live->mutex);
        live = std::move(state.live->handle);
    }
    live.reset();  // the last reference ends the relay
    if (auto saved = state.store->update_settings([](Settings& s) { s.vps.reset(); }); !saved)
        return refusal_from_error(std::move(saved).error());
    for (std::string_view entry : {daemon_pairing_token, vps_maintenance_ssh_key}) {
        if (auto gone = state.store->delete_secret(entry); !gone) return refusal_from_error(std::move(gone).error());
    }
    return std::nullopt;
}

boost::asio::awaitable<Answer> forget_vps(Managed m, ForgetVpsArgs a) {
    // Whatever keeps the coins from being asked counts as the daemon being out of reach.
    std::optional<ErrorBody> unreachable;
    {
        auto daemon = co_await open_daemon(m);
        if (!daemon) {
            unreachable = std::move(daemon).error().error.value_or(ErrorBody{});
        } else {
            auto coins = co_await daemon.value().call<records::CoinsResponse>(client::api::coins(false));
            if (!coins) {
                unreachable = coins.error().into_body();
            } else if (auto refused = position_refusal(*coins)) {
                co_return Answer::reject(*refused);
            }
        }
    }
    if (unreachable) {
        const std::string message = unreachable->message;
        if (a.remove_daemon) {
            co_return Answer::reject(
                records::refusal_with_detail(ErrorCode::DaemonUnreachableUnpair,
                                             "нет связи с демоном (" + message +
                                                 ") — нельзя убедиться, что позиций нет. Проверьте сервер или "
                                                 "отвяжите его, не трогая")
                    .with_param("detail", message)
                    .into_body());
        }
        log::warn(target, "unpair: daemon unreachable, forgetting locally", {{"error", records::write_error_body(*unreachable)}});
    }

    AppState& state = *m.state;
    auto load = [&state] { return state.store->load_settings(); };
    const Settings settings = co_await run_blocking(load);
    if (!settings.vps) {
        co_return Answer::reject(records::error_body_new(ErrorCode::VpsNotConnected,
                                                         "сервер ещё не подключён — запустите мастер установки"));
    }

    if (a.remove_daemon) {
        SecretRead key = co_await read_secret_async(*state.store, vps_maintenance_ssh_key);
        if (!key) co_return Answer::reject(refusal_from_error(std::move(key).error()));
        if (!*key) {
            co_return Answer::reject(records::error_body_new(
                ErrorCode::SshKeyMissingManual, "нет ключа обслуживания — сервер придётся почистить вручную"));
        }
        // A key that no longer reads is as good as none: the same reply, whose text the page
        // has in its own language.
        auto line = installer::load_maintenance_key(**key);
        if (!line) {
            log::warn(target, "unpair: the stored maintenance key does not read", {{"error", line.error().joined(": ")}});
            co_return Answer::reject(records::error_body_new(
                ErrorCode::SshKeyMissingManual,
                "сохранённый ключ обслуживания не читается — сервер придётся почистить вручную"));
        }
        auto cancel = std::make_shared<installer::SshCancel>();
        const VpsRecord& vps = *settings.vps;
        const std::string& key_text = **key;
        const std::string& key_line = *line;
        auto remove = [&vps, &key_text, &key_line, &cancel] { return remove_from_server(vps, key_text, key_line, cancel); };
        stop_ssh_when_cancelled(co_await boost::asio::this_coro::cancellation_state, cancel);
        if (auto failed = co_await run_blocking(remove)) co_return Answer::reject(*failed);
    }

    auto forget = [&state] { return forget_locally(state); };
    if (auto failed = co_await run_blocking(forget)) co_return Answer::reject(*failed);
    co_return Answer::resolve(nullptr);
}

constexpr Command installer[] = {
    command<vps_install>("vps_install"),
    command<daemon_update>("daemon_update"),
    command<daemon_sync>("daemon_sync"),
    command<forget_vps>("forget_vps"),
};

}  // namespace

std::span<const Command> installer_commands() {
    return installer;
}

}  // namespace zorvan::app::commands
