/*
 * Starts and retargets the daemon's live stream, and changes the stored pairing that the stream
 * connects with. A stream's target is loaded from the store, so the commands that change the
 * pairing write the store first and restart a running stream afterwards. Forgetting the server
 * goes the other way: it stops the stream, then erases the record and the token. Store writes run
 * through run_blocking, and failures come back as rejected answers.
 */
#include "app/commands/live.h"

#include <sys/random.h>

#include <cerrno>
#include <variant>

#include "app/commands/daemon.h"
#include "app/daemon_target.h"
#include "app/error_reply.h"
#include "app/live_relay.h"
#include "app/pairing_code.h"
#include "app/runtime.h"
#include "base/logging.h"
#include "client/symbol_text.h"
#include "records/daemon/daemon_info.h"
#include "records/errors/typed_errors.h"

namespace zorvan::app::commands {

namespace log = base::log;

namespace {

constexpr std::string_view log_target = "vokla_zorvan_app_lib::commands";

// Also used for failures that do not come from the store, such as an invalid pairing code or an
// unavailable random source, so they reach the page in the same form.
Answer store_failure(const records::ErrorChain& chain) {
    return Answer::reject(refusal_from_error(chain));
}

// Restarts a running stream for what the store now holds; a stream that is not running is left
// alone. The error reply of loading the target, if any.
boost::asio::awaitable<std::optional<Answer>> restart_running_live(Managed& managed) {
    // Checked before the load: with no stream running, a target that cannot be loaded must not
    // fail the caller's command.
    if (!live_is_running(*managed.state->live)) co_return std::nullopt;
    DaemonTargetLoad target = co_await load_daemon_target_async(*managed.state);
    // The old stream is not touched on this path, and whatever the caller has already stored stays
    // stored.
    if (auto* refused = std::get_if<records::ErrorBody>(&target)) co_return Answer::reject(*refused);
    start_live(managed.app, *managed.state->live, std::get<DaemonTarget>(target));
    co_return std::nullopt;
}

}  // namespace

std::string new_access_token() {
    unsigned char bytes[32];
    std::size_t got = 0;
    while (got < sizeof bytes) {
        // getrandom may deliver fewer bytes than asked, so each round requests just the part still
        // unfilled.
        ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
        if (n < 0) {
            // A signal arrived before any byte was delivered; the same request is simply repeated.
            // Any other error ends with an empty token, which the caller must test for.
            if (errno == EINTR) continue;
            return {};
        }
        got += static_cast<std::size_t>(n);
    }
    static constexpr char hex[] = "0123456789abcdef";
    std::string token;
    token.reserve(64);
    for (unsigned char b : bytes) {
        // High half first, so the byte 0xa7 becomes "a7" and a byte below 16 keeps its leading
        // zero, as in "05". That fixes the length at 64.
        token += hex[b >> 4];
        token += hex[b & 15];
    }
    return token;
}

boost::asio::awaitable<Answer> live_connect(Managed managed, NoArgs) {
    // Unlike restart_running_live, this does not ask whether a stream is running: connecting
    // always loads the target and calls start_live.
    DaemonTargetLoad target = co_await load_daemon_target_async(*managed.state);
    if (auto* refused = std::get_if<records::ErrorBody>(&target)) co_return Answer::reject(*refused);
    start_live(managed.app, *managed.state->live, std::get<DaemonTarget>(target));
    co_return Answer::resolve(nullptr);
}

boost::asio::awaitable<Answer> live_watch_chart(Managed managed, LiveWatchChartArgs args) {
    // The name is parsed before the command is built, so an unknown timeframe never reaches the
    // stream. The refusal carries the name both in its text and as a parameter.
    auto interval = records::timeframe_from_name(args.interval);
    if (!interval) {
        co_return Answer::reject(records::Refusal(records::ErrorCode::TimeframeUnknown,
                                                  "неизвестный таймфрейм " + args.interval)
                                     .with_param("interval", args.interval)
                                     .into_body());
    }
    records::WsClientCommand command{client::full_upper(args.symbol), *interval, args.connection};
    if (auto refused = live_watch(*managed.state->live, std::move(command))) co_return Answer::reject(*refused);
    co_return Answer::resolve(nullptr);
}

boost::asio::awaitable<Answer> pairing_apply(Managed managed, CodeArgs args) {
    // Decoding comes before any write: an invalid code leaves the store and the stream as they
    // were.
    auto decoded = decode_pairing_code(args.code);
    if (auto* invalid = std::get_if<records::PairingCodeInvalid>(&decoded)) {
        co_return store_failure(records::ErrorChain(*invalid));
    }
    // Kept in the coroutine's frame, because the lambdas below refer to it while the coroutine is
    // suspended in run_blocking.
    const Pairing pairing = std::get<Pairing>(std::move(decoded));
    Store& store = *managed.state->store;

    auto write_token = [&] { return store.set_secret(daemon_pairing_token, pairing.t); };
    StoreDone written = co_await run_blocking(write_token);
    // A failed token write returns before the settings are touched.
    if (!written) co_return store_failure(written.error());

    auto save = [&] {
        return store.update_settings([&](Settings& s) {
            // The whole record is replaced, so no field of a previously paired server survives.
            s.vps = VpsRecord{pairing.h, 22, pairing.p, "", pairing.s, ""};
        });
    };
    StoreDone saved = co_await run_blocking(save);
    if (!saved) co_return store_failure(saved.error());

    // A refusal here concerns the restart alone: the token and the server record are already
    // stored.
    if (auto refused = co_await restart_running_live(managed)) co_return std::move(*refused);
    co_return Answer::resolve(nullptr);
}

boost::asio::awaitable<Answer> pairing_forget_here(Managed managed, NoArgs) {
    Store& store = *managed.state->store;
    // There are two levels of result: the read may fail, and a successful read may find no key. A
    // failed read is refused rather than taken as "no key".
    SecretRead key = co_await read_secret_async(store, vps_maintenance_ssh_key);
    if (!key) co_return store_failure(key.error());
    if (key->has_value()) {
        co_return Answer::reject(records::Refusal(records::ErrorCode::MaintenanceKeyHere,
                                                  "на этом устройстве ключ обслуживания сервера — отключайте сервер "
                                                  "в Настройки → Сброс")
                                     .into_body());
    }
    // Placed after the key check so that a refusal leaves the stream running. If a store write
    // below fails, the stream stays stopped.
    stop_live(*managed.state->live);

    // The server record goes before the token; a failure here returns with the token not yet
    // deleted.
    auto save = [&] { return store.update_settings([](Settings& s) { s.vps.reset(); }); };
    StoreDone saved = co_await run_blocking(save);
    if (!saved) co_return store_failure(saved.error());

    auto forget = [&] { return store.delete_secret(daemon_pairing_token); };
    StoreDone deleted = co_await run_blocking(forget);
    if (!deleted) co_return store_failure(deleted.error());

    log::info(log_target, "device disconnected from the server — the server keeps running");
    co_return Answer::resolve(nullptr);
}

// Generates a token, has the daemon switch to it over a connection using the old one, then stores
// it and restarts a running stream. The store is written after the daemon's acceptance, so a
// refused switch leaves the old token in use.
boost::asio::awaitable<Answer> daemon_replace_access_token(Managed managed, NoArgs) {
    const std::string token = new_access_token();
    if (token.empty()) co_return store_failure(records::ErrorChain("системный источник случайных чисел недоступен"));

    DaemonTargetLoad loaded = co_await load_daemon_target_async(*managed.state);
    if (auto* refused = std::get_if<records::ErrorBody>(&loaded)) co_return Answer::reject(*refused);
    DaemonTarget target = std::get<DaemonTarget>(std::move(loaded));

    auto made = client::DaemonClient::create(target.vps.host, target.token, target.vps.spki_sha256,
                                             target.vps.daemon_port);
    if (!made) co_return store_failure(made.error());
    // The client authenticates with the stored token; the new one travels as the request's
    // argument.
    auto changed = co_await made->call<nlohmann::json>(client::api::pairing_token(token));
    if (!changed) {
        const client::ClientError& failure = changed.error();
        // Answered at once, without the check below: a daemon that lacks this call cannot have
        // switched tokens.
        if (client::is_api_status(failure, 404)) {
            co_return Answer::reject(records::error_body_new(records::ErrorCode::DaemonFeatureMissing,
                                                             "сервер работает на более старой сборке — обновите его"));
        }
        // The daemon may have switched before the reply was lost: ask it with the new token.
        DaemonTargetLoad again = co_await load_daemon_target_async(*managed.state);
        if (auto* refused = std::get_if<records::ErrorBody>(&again)) co_return Answer::reject(*refused);
        DaemonTarget& check_target = std::get<DaemonTarget>(again);
        auto check = client::DaemonClient::create(check_target.vps.host, token, check_target.vps.spki_sha256,
                                                  check_target.vps.daemon_port);
        // When the check fails, the reply reports the first failure, not the check's own, since
        // that is what stopped the replacement.
        if (!check) co_return reject(failure);
        // A successful reply to the new token means the switch took place, so control falls
        // through to storing it as if the first call had succeeded.
        auto info = co_await check->info<records::InfoResponse>();
        if (!info) co_return reject(failure);
    }

    Store& store = *managed.state->store;
    auto write_token = [&] { return store.set_secret(daemon_pairing_token, token); };
    StoreDone written = co_await run_blocking(write_token);
    if (!written) {
        // The daemon accepts only the new token now. Keeping it for this session keeps the
        // device working until the program closes; the reply says it was not stored.
        store.cache_secret(daemon_pairing_token, token);
        records::ErrorChain chain = written.error();
        co_return store_failure(std::move(chain).context(
            "сервер уже принял новый токен, но сохранить его не удалось — он действует до закрытия программы"));
    }

    // A stream already running was started with the old token, so it is restarted with the one
    // just stored.
    if (auto refused = co_await restart_running_live(managed)) co_return std::move(*refused);
    co_return Answer::resolve(nullptr);
}

}  // namespace zorvan::app::commands
