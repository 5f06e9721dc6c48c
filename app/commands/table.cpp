// The command table: every command the page can call, with the arguments it reads.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "records/coin_config.h"
#include "records/enums.h"
#include "records/requests/grid_preview.h"
#include "records/strategy/zorvan_axes.h"
#include "records/timeframe.h"

#include "app/commands/account.h"
#include "app/commands/bodies.h"
#include "app/commands/command.h"

namespace zorvan::app::commands {

namespace {

using Text = std::string;
using OptText = std::optional<std::string>;
using OptI64 = std::optional<std::int64_t>;
using OptU32 = std::optional<std::uint32_t>;
using OptBool = std::optional<bool>;
using OptNumber = std::optional<double>;
using AnyJson = nlohmann::json;
// Records whose readers come with the commands that use them; until then the argument is
// taken as any JSON value (presence checked) and read by its type when its body lands.
using PendingRecord = nlohmann::json;

constexpr ArgSpec connection = arg<OptI64>("connection");
constexpr ArgSpec symbol = arg<Text>("symbol");

template <std::size_t N>
constexpr std::array<ArgSpec, N> args(const ArgSpec (&list)[N]) {
    std::array<ArgSpec, N> out{};
    for (std::size_t i = 0; i < N; ++i) out[i] = list[i];
    return out;
}

// Argument lists, one per shape.
constexpr std::array<ArgSpec, 0> none{};
constexpr auto a_export_csv = args({arg<Text>("name"), arg<Text>("content")});
constexpr auto a_grid_preview = args({arg<double>("margin"), arg<double>("leverage"), arg<std::uint32_t>("orders"),
                                      arg<double>("coveragePct"), arg<double>("multiplierPct"), arg<double>("logCoef"),
                                      arg<std::optional<records::GridShape>>("gridShape"), arg<OptNumber>("powerCoef"),
                                      arg<std::optional<records::requests::LotRules>>("rules"), arg<OptBool>("spot")});
constexpr auto a_live_watch_chart = args({symbol, arg<Text>("interval"), connection});
constexpr auto a_set_locale = args({arg<OptText>("tag")});
constexpr auto a_code = args({arg<Text>("code")});

constexpr auto a_all = args({arg<OptBool>("all")});
constexpr auto a_conn = args({connection});
constexpr auto a_conn_symbol = args({connection, symbol});
constexpr auto a_coin_start = args({connection, arg<records::CoinConfig>("config"), arg<OptBool>("adopt")});
constexpr auto a_coin_reconfigure = args({connection, symbol, arg<records::CoinConfig>("config")});
constexpr auto a_coin_stop = args({connection, symbol, arg<records::StopKind>("kind")});
constexpr auto a_close_part = args({connection, symbol, arg<double>("percent")});
constexpr auto a_move_stop = args({connection, symbol, arg<double>("price")});
constexpr auto a_move_take = args({connection, symbol, arg<OptNumber>("price")});
constexpr auto a_conn_id = args({connection, arg<std::int64_t>("id")});
constexpr auto a_push_keys = args({arg<OptText>("apiKey"), arg<OptText>("apiSecret"), arg<OptText>("privateKey"),
                                   arg<OptText>("accountAddress"), arg<Text>("mode"), arg<OptText>("exchange")});
constexpr auto a_bybit_key = args({connection, arg<Text>("apiKey"), arg<Text>("apiSecret")});
constexpr auto a_agent_key = args({connection, arg<Text>("privateKey")});
constexpr auto a_connection_add = args({arg<PendingRecord>("keys") /* ExchangeKeysPush */, arg<OptText>("label")});
constexpr auto a_connection_rename = args({arg<std::int64_t>("id"), arg<OptText>("label")});
constexpr auto a_id = args({arg<std::int64_t>("id")});

constexpr auto a_instruments = args({connection, arg<Text>("query")});
constexpr auto a_klines = args({connection, symbol, arg<Text>("interval"), arg<OptU32>("limit"), arg<OptI64>("endMs"),
                                arg<OptBool>("refresh")});
constexpr auto a_trades = args({connection, arg<OptText>("symbol"), arg<OptU32>("limit"), arg<OptI64>("sinceMs"),
                                arg<OptI64>("beforeTs"), arg<OptI64>("beforeId")});
constexpr auto a_logs = args({arg<std::uint64_t>("limit"), arg<OptText>("level")});
constexpr auto a_symbol = args({symbol});
constexpr auto a_query = args({arg<Text>("query")});
constexpr auto a_backtest_candles = args({symbol, arg<records::Timeframe>("interval"), arg<std::int64_t>("fromMs"),
                                          arg<std::int64_t>("toMs"), arg<records::Timeframe>("display")});
constexpr auto a_jobs = args({arg<OptI64>("before"), arg<OptU32>("limit")});
constexpr auto a_calc_start = args({arg<PendingRecord>("request") /* CalcJobRequest */});
constexpr auto a_sweep_start = args({arg<PendingRecord>("request") /* SweepRequest */});
constexpr auto a_sweep_rows = args({arg<std::int64_t>("id"), arg<PendingRecord>("query") /* RowsQuery */});
constexpr auto a_sweep_kestravel = args({arg<PendingRecord>("request") /* KestravelSweepRequest */});
constexpr auto a_report_start = args({arg<PendingRecord>("request") /* ReportRequest */});
constexpr auto a_report_id = args({arg<std::uint64_t>("id")});
constexpr auto a_sweep_combinations = args({arg<records::ZorvanAxes>("axes"), arg<OptNumber>("minGapPct")});

constexpr auto a_vps_install = args({arg<PendingRecord>("params") /* InstallParams */});
constexpr auto a_forget_vps = args({arg<bool>("removeDaemon")});

constexpr auto a_login_poll = args({arg<Text>("deviceCode")});
constexpr auto a_lab_list_save = args({arg<OptI64>("listId"), arg<Text>("name"), arg<Text>("color")});
constexpr auto a_list_id = args({arg<std::int64_t>("listId")});
constexpr auto a_lab_list = args({arg<std::uint32_t>("page"), arg<OptText>("list")});
constexpr auto a_lab_save = args({arg<PendingRecord>("combo") /* FavoriteCombo */});
constexpr auto a_favorite_id = args({arg<std::int64_t>("favoriteId")});
constexpr auto a_lab_lookup = args({arg<PendingRecord>("identity") /* FavoriteIdentity */});
constexpr auto a_lab_set_list = args({arg<std::int64_t>("favoriteId"), arg<OptI64>("listId")});
constexpr auto a_page = args({arg<std::uint32_t>("page")});
constexpr auto a_share_create = args({arg<AnyJson>("body")});
constexpr auto a_notify_update = args({arg<Text>("channel"), arg<std::optional<AnyJson>>("prefs"), arg<OptBool>("enabled")});

constexpr Command sync(std::string_view name, bool needs_state, std::span<const ArgSpec> list, SyncBody body) {
    return Command{name, true, needs_state, list, body, nullptr};
}
constexpr Command task(std::string_view name, std::span<const ArgSpec> list, AsyncBody body = pending_body,
                       bool needs_state = true) {
    return Command{name, false, needs_state, list, nullptr, body};
}

const std::array commands = {
    // Answered at once on the main thread.
    sync("pairing_has_maintenance_key", true, none, pairing_has_maintenance_key_body),
    sync("export_csv", false, a_export_csv, export_csv_body),
    sync("app_version", false, none, app_version_body),
    sync("app_platform", false, none, app_platform_body),
    sync("pairing_code", true, none, pairing_code_body),
    sync("grid_preview", false, a_grid_preview, grid_preview_body),
    sync("share_link_take", false, none, share_link_take_body),

    // Application core tasks.
    task("live_connect", none),
    task("live_watch_chart", a_live_watch_chart),
    task("set_locale", a_set_locale, set_locale_body),
    task("pairing_apply", a_code),
    task("pairing_forget_here", none),
    task("daemon_replace_access_token", none),

    // Trading.
    task("daemon_coins", a_all),
    task("daemon_coin_start", a_coin_start),
    task("daemon_coin_reconfigure", a_coin_reconfigure),
    task("daemon_coin_drop_pending", a_conn_symbol),
    task("daemon_coin_stop", a_coin_stop),
    task("daemon_coin_pause", a_conn_symbol),
    task("daemon_coin_resume", a_conn_symbol),
    task("daemon_coin_retry", a_conn_symbol),
    task("daemon_coin_adopt", a_conn_symbol),
    task("daemon_coin_close_part", a_close_part),
    task("daemon_coin_move_stop", a_move_stop),
    task("daemon_coin_move_take", a_move_take),
    task("daemon_archive", a_conn),
    task("daemon_archive_delete", a_conn_id),
    task("daemon_watchlist", a_conn),
    task("daemon_watchlist_add", a_conn_symbol),
    task("daemon_watchlist_remove", a_conn_symbol),
    task("daemon_instrument_for_config", a_conn_symbol),
    task("daemon_exchange_keys_status", a_conn),
    task("daemon_push_exchange_keys", a_push_keys),
    task("daemon_replace_bybit_key", a_bybit_key),
    task("daemon_replace_agent_key", a_agent_key),
    task("daemon_margin_to_cross", a_conn),
    task("reset_exchange_keys", a_conn),
    task("reset_trades", none),
    task("daemon_connections", none),
    task("daemon_connection_add", a_connection_add),
    task("daemon_connection_rename", a_connection_rename),
    task("daemon_connection_delete", a_id),

    // Market, jobs and diagnostics.
    task("daemon_instruments", a_instruments),
    task("daemon_instrument", a_conn_symbol),
    task("daemon_klines", a_klines),
    task("daemon_trades", a_trades),
    task("daemon_trade_symbols", a_conn),
    task("daemon_account_balance", a_conn),
    task("daemon_system", none),
    task("daemon_logs", a_logs),
    task("daemon_logs_clear", none),
    task("daemon_cache_stats", none),
    task("daemon_cache_clear", none),
    task("daemon_cache_clear_symbol", a_symbol),
    task("daemon_cache_clear_backtest", none),
    task("daemon_backtest_instruments", a_query),
    task("daemon_backtest_candles", a_backtest_candles),
    task("daemon_jobs", a_jobs),
    task("daemon_job_cancel", a_id),
    task("daemon_job_delete", a_id),
    task("daemon_calc_start", a_calc_start),
    task("daemon_calc_result", a_id),
    task("daemon_sweep_start", a_sweep_start),
    task("daemon_sweep_rows", a_sweep_rows),
    task("daemon_sweep_kestravel", a_sweep_kestravel),
    task("daemon_kestravel_rows", a_sweep_rows),
    task("daemon_report_start", a_report_start),
    task("daemon_report_get", a_report_id),
    task("daemon_report_cancel", a_report_id),
    task("sweep_combinations", a_sweep_combinations, sweep_combinations_body, false),

    // Server installer.
    task("vps_install", a_vps_install),
    task("daemon_update", none),
    task("daemon_sync", none),
    task("forget_vps", a_forget_vps),

    // Account.
    task("login_start", none, login_start_body),
    task("login_poll", a_login_poll, login_poll_body),
    task("logout", none, logout_body),
    task("session_status", none, session_status_body),
    task("app_update_check", none, app_update_check_body),
    task("lab_lists", none, lab_lists_body),
    task("lab_list_save", a_lab_list_save, lab_list_save_body),
    task("lab_list_delete", a_list_id, lab_list_delete_body),
    task("lab_list", a_lab_list),
    task("lab_save", a_lab_save),
    task("lab_delete", a_favorite_id),
    task("lab_lookup", a_lab_lookup),
    task("lab_report_get", a_favorite_id),
    task("lab_set_list", a_lab_set_list),
    task("library_list", a_page),
    task("library_add", a_favorite_id),
    task("share_create", a_share_create, share_create_body),
    task("share_open", a_code, share_open_body),
    task("notify_settings", none, notify_settings_body),
    task("notify_update", a_notify_update, notify_update_body),
    task("notify_telegram_link", none, notify_telegram_link_body),
};

static_assert(commands.size() == 95);

}  // namespace

std::span<const Command> command_table() {
    return commands;
}

const Command* find_command(std::string_view name) {
    // Every name is 6 to 28 characters long; anything else cannot match.
    if (name.size() < 6 || name.size() > 28) return nullptr;
    for (const Command& command : commands) {
        if (command.name == name) return &command;
    }
    return nullptr;
}

}  // namespace zorvan::app::commands
