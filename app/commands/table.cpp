// The command table: every command the page can call, with the arguments it reads.
#include <array>

#include "app/commands/bodies.h"
#include "app/commands/command.h"

namespace zorvan::app::commands {

namespace {

constexpr ArgType text = ArgType::text;
constexpr ArgType number = ArgType::number;
constexpr ArgType i64 = ArgType::i64;
constexpr ArgType u32 = ArgType::u32;
constexpr ArgType u64 = ArgType::u64;
constexpr ArgType boolean = ArgType::boolean;
constexpr ArgType any = ArgType::any;

constexpr ArgSpec opt(std::string_view key, ArgType type) {
    return ArgSpec{key, type, true};
}
constexpr ArgSpec rec(std::string_view key, std::string_view name) {
    return ArgSpec{key, ArgType::record, false, name};
}
constexpr ArgSpec opt_rec(std::string_view key, std::string_view name) {
    return ArgSpec{key, ArgType::record, true, name};
}

constexpr ArgSpec connection = opt("connection", i64);
constexpr ArgSpec symbol{"symbol", text};

template <std::size_t N>
constexpr std::array<ArgSpec, N> args(const ArgSpec (&list)[N]) {
    std::array<ArgSpec, N> out{};
    for (std::size_t i = 0; i < N; ++i) out[i] = list[i];
    return out;
}

// Argument lists, one per shape.
constexpr std::array<ArgSpec, 0> none{};
constexpr auto a_export_csv = args({{"name", text}, {"content", text}});
constexpr auto a_grid_preview = args({{"margin", number}, {"leverage", number}, {"orders", u32},
                                      {"coveragePct", number}, {"multiplierPct", number}, {"logCoef", number},
                                      opt_rec("gridShape", "GridShape"), opt("powerCoef", number),
                                      opt_rec("rules", "LotRules"), opt("spot", boolean)});
constexpr auto a_live_watch_chart = args({symbol, {"interval", text}, connection});
constexpr auto a_set_locale = args({opt("tag", text)});
constexpr auto a_code = args({{"code", text}});

constexpr auto a_all = args({opt("all", boolean)});
constexpr auto a_conn = args({connection});
constexpr auto a_conn_symbol = args({connection, symbol});
constexpr auto a_coin_start = args({connection, rec("config", "CoinConfig"), opt("adopt", boolean)});
constexpr auto a_coin_reconfigure = args({connection, symbol, rec("config", "CoinConfig")});
constexpr auto a_coin_stop = args({connection, symbol, rec("kind", "StopKind")});
constexpr auto a_close_part = args({connection, symbol, {"percent", number}});
constexpr auto a_move_stop = args({connection, symbol, {"price", number}});
constexpr auto a_move_take = args({connection, symbol, opt("price", number)});
constexpr auto a_conn_id = args({connection, {"id", i64}});
constexpr auto a_push_keys = args({opt("apiKey", text), opt("apiSecret", text), opt("privateKey", text),
                                   opt("accountAddress", text), {"mode", text}, opt("exchange", text)});
constexpr auto a_bybit_key = args({connection, {"apiKey", text}, {"apiSecret", text}});
constexpr auto a_agent_key = args({connection, {"privateKey", text}});
constexpr auto a_connection_add = args({rec("keys", "ExchangeKeysPush"), opt("label", text)});
constexpr auto a_connection_rename = args({{"id", i64}, opt("label", text)});
constexpr auto a_id = args({{"id", i64}});

constexpr auto a_instruments = args({connection, {"query", text}});
constexpr auto a_klines = args({connection, symbol, {"interval", text}, opt("limit", u32), opt("endMs", i64),
                                opt("refresh", boolean)});
constexpr auto a_trades = args({connection, opt("symbol", text), opt("limit", u32), opt("sinceMs", i64),
                                opt("beforeTs", i64), opt("beforeId", i64)});
constexpr auto a_logs = args({{"limit", u64}, opt("level", text)});
constexpr auto a_symbol = args({symbol});
constexpr auto a_query = args({{"query", text}});
constexpr auto a_backtest_candles = args({symbol, rec("interval", "Timeframe"), {"fromMs", i64}, {"toMs", i64},
                                          rec("display", "Timeframe")});
constexpr auto a_jobs = args({opt("before", i64), opt("limit", u32)});
constexpr auto a_calc_start = args({rec("request", "CalcJobRequest")});
constexpr auto a_sweep_start = args({rec("request", "SweepRequest")});
constexpr auto a_sweep_rows = args({{"id", i64}, rec("query", "RowsQuery")});
constexpr auto a_sweep_kestravel = args({rec("request", "KestravelSweepRequest")});
constexpr auto a_report_start = args({rec("request", "ReportRequest")});
constexpr auto a_report_id = args({{"id", u64}});
constexpr auto a_sweep_combinations = args({rec("axes", "ZorvanAxes"), opt("minGapPct", number)});

constexpr auto a_vps_install = args({rec("params", "InstallParams")});
constexpr auto a_forget_vps = args({{"removeDaemon", boolean}});

constexpr auto a_login_poll = args({{"deviceCode", text}});
constexpr auto a_lab_list_save = args({opt("listId", i64), {"name", text}, {"color", text}});
constexpr auto a_list_id = args({{"listId", i64}});
constexpr auto a_lab_list = args({{"page", u32}, opt("list", text)});
constexpr auto a_lab_save = args({rec("combo", "FavoriteCombo")});
constexpr auto a_favorite_id = args({{"favoriteId", i64}});
constexpr auto a_lab_lookup = args({rec("identity", "FavoriteIdentity")});
constexpr auto a_lab_set_list = args({{"favoriteId", i64}, opt("listId", i64)});
constexpr auto a_page = args({{"page", u32}});
constexpr auto a_share_create = args({{"body", any}});
constexpr auto a_notify_update = args({{"channel", text}, opt("prefs", any), opt("enabled", boolean)});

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
    task("sweep_combinations", a_sweep_combinations, pending_body, false),

    // Server installer.
    task("vps_install", a_vps_install),
    task("daemon_update", none),
    task("daemon_sync", none),
    task("forget_vps", a_forget_vps),

    // Account.
    task("login_start", none),
    task("login_poll", a_login_poll),
    task("logout", none),
    task("session_status", none),
    task("app_update_check", none),
    task("lab_lists", none),
    task("lab_list_save", a_lab_list_save),
    task("lab_list_delete", a_list_id),
    task("lab_list", a_lab_list),
    task("lab_save", a_lab_save),
    task("lab_delete", a_favorite_id),
    task("lab_lookup", a_lab_lookup),
    task("lab_report_get", a_favorite_id),
    task("lab_set_list", a_lab_set_list),
    task("library_list", a_page),
    task("library_add", a_favorite_id),
    task("share_create", a_share_create),
    task("share_open", a_code),
    task("notify_settings", none),
    task("notify_update", a_notify_update),
    task("notify_telegram_link", none),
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
