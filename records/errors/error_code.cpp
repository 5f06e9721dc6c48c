/*
 * Maps error code numbers to their two spellings and the snake_case spelling back to the number. A
 * single constant table has one slot for each value a byte can take, and the slot's index is the
 * code's number. Lookups by code or number index the table directly and cannot run past its end;
 * the lookup by name scans it from 0 upwards. A slot with an empty snake_case name marks a number
 * without a code. The table is built at compile time and not changed afterwards, so the functions
 * need no set-up call and no lock.
 */
#include "records/errors/error_code.h"

#include <array>

namespace zorvan::records {

namespace {

// Both spellings of one code, such as "grid_empty" and "GridEmpty". They are views of string
// literals, which live as long as the program, so the views handed out below stay valid. Neither
// is derived from the other: renaming a code means changing both.
struct Names {
    std::string_view snake;
    std::string_view camel;
};

// 256 slots cover 0 to 255, the whole range of std::uint8_t. The initialiser runs at compile time,
// so an index of 256 or more stops the build. Filling the same slot twice does not: the later line
// would silently win.
constexpr std::array<Names, 256> kNames = [] {
    // Starts every slot with two empty views. Slots that get no line below stay that way, and this
    // emptiness is what error_code_known and error_code_from_name test for.
    std::array<Names, 256> a{};
    // A default-constructed Refusal has the code Internal, so it is reported under this name
    // unless it is given another.
    a[0] = {"internal", "Internal"};
    // This name is also the beginning of those at 2 to 8. The lookup compares whole names, so
    // "exchange" finds only this slot.
    a[1] = {"exchange", "Exchange"};
    a[2] = {"exchange_no_funds", "ExchangeNoFunds"};
    a[3] = {"exchange_below_min_order", "ExchangeBelowMinOrder"};
    a[4] = {"exchange_price_floor", "ExchangePriceFloor"};
    a[5] = {"exchange_risk_limit", "ExchangeRiskLimit"};
    a[6] = {"exchange_rate_limit", "ExchangeRateLimit"};
    a[7] = {"exchange_no_position", "ExchangeNoPosition"};
    a[8] = {"exchange_unreachable", "ExchangeUnreachable"};
    // The name refused_body puts into a reply built from plain text.
    a[9] = {"refused", "Refused"};
    // Numbers 10 to 15 have no names, so error_code_known(12) is false. The index is the code
    // itself, so later entries must not be moved down to close a gap.
    a[16] = {"config_symbol_unrecognized", "ConfigSymbolUnrecognized"};
    a[17] = {"config_symbol_not_listed", "ConfigSymbolNotListed"};
    a[18] = {"instrument_unavailable", "InstrumentUnavailable"};
    a[19] = {"instrument_not_tradable", "InstrumentNotTradable"};
    a[20] = {"spot_trading_unavailable", "SpotTradingUnavailable"};
    a[21] = {"spot_leverage", "SpotLeverage"};
    a[22] = {"spot_strategy_unsupported", "SpotStrategyUnsupported"};
    a[23] = {"spot_trail_unsupported", "SpotTrailUnsupported"};
    a[24] = {"instrument_check_failed", "InstrumentCheckFailed"};
    a[25] = {"symbol_invalid", "SymbolInvalid"};
    // Differs from "config_symbol_not_listed" at 17 and "backtest_symbol_not_listed" at 28 only by
    // the prefix; each is a code of its own.
    a[26] = {"symbol_not_listed", "SymbolNotListed"};
    a[27] = {"symbol_required", "SymbolRequired"};
    a[28] = {"backtest_symbol_not_listed", "BacktestSymbolNotListed"};
    a[29] = {"backtest_symbol_not_listed_near", "BacktestSymbolNotListedNear"};
    a[30] = {"grid_empty", "GridEmpty"};
    a[31] = {"grid_all_culled", "GridAllCulled"};
    a[32] = {"grid_too_many_culled", "GridTooManyCulled"};
    a[33] = {"grid_too_many", "GridTooMany"};
    a[34] = {"axis_too_fine", "AxisTooFine"};
    a[35] = {"dump_range", "DumpRange"};
    a[36] = {"power_range", "PowerRange"};
    a[37] = {"period_reversed", "PeriodReversed"};
    a[38] = {"period_too_long", "PeriodTooLong"};
    a[39] = {"period_in_future", "PeriodInFuture"};
    a[40] = {"holdout_range", "HoldoutRange"};
    a[41] = {"max_trade_negative", "MaxTradeNegative"};
    a[42] = {"chart_tf_incompatible", "ChartTfIncompatible"};
    a[43] = {"chart_too_many_bars", "ChartTooManyBars"};
    a[44] = {"deposit_zero", "DepositZero"};
    a[45] = {"orders_min_two", "OrdersMinTwo"};
    a[46] = {"min_gap_negative", "MinGapNegative"};
    a[47] = {"calc_no_dump", "CalcNoDump"};
    a[48] = {"result_not_ready", "ResultNotReady"};
    a[49] = {"result_absent", "ResultAbsent"};
    a[50] = {"job_not_found", "JobNotFound"};
    a[51] = {"report_not_found", "ReportNotFound"};
    a[52] = {"rows_filter_invalid", "RowsFilterInvalid"};
    a[53] = {"budget_zero", "BudgetZero"};
    a[54] = {"leverage_below_one", "LeverageBelowOne"};
    a[55] = {"leverage_above_max", "LeverageAboveMax"};
    a[56] = {"deposit_below_margin", "DepositBelowMargin"};
    a[57] = {"orders_min_one", "OrdersMinOne"};
    a[58] = {"tp_zero", "TpZero"};
    a[59] = {"trail_zero", "TrailZero"};
    a[60] = {"config_basics", "ConfigBasics"};
    a[61] = {"strategy_change_unsupported", "StrategyChangeUnsupported"};
    a[62] = {"param_range", "ParamRange"};
    a[63] = {"budget_below_min_order", "BudgetBelowMinOrder"};
    a[64] = {"budget_above_max_order", "BudgetAboveMaxOrder"};
    a[65] = {"budget_above_balance", "BudgetAboveBalance"};
    a[66] = {"config_unparsed", "ConfigUnparsed"};
    a[67] = {"reinvest_pct_range", "ReinvestPctRange"};
    a[68] = {"rsi_period_min", "RsiPeriodMin"};
    a[69] = {"macd_periods", "MacdPeriods"};
    a[70] = {"stoch_params", "StochParams"};
    a[71] = {"sma_period_min", "SmaPeriodMin"};
    a[72] = {"roc_period_min", "RocPeriodMin"};
    a[73] = {"atr_period_min", "AtrPeriodMin"};
    a[74] = {"atr_threshold_zero", "AtrThresholdZero"};
    a[75] = {"entry_filters_too_many", "EntryFiltersTooMany"};
    a[76] = {"entry_tf_not_multiple", "EntryTfNotMultiple"};
    a[77] = {"ks_config_missing", "KsConfigMissing"};
    a[78] = {"reinvest_zorvan_only", "ReinvestZorvanOnly"};
    a[79] = {"ks_leverage_range", "KsLeverageRange"};
    a[80] = {"ks_leverage_axis", "KsLeverageAxis"};
    a[81] = {"ma_period_min", "MaPeriodMin"};
    a[82] = {"ma_period_max", "MaPeriodMax"};
    a[83] = {"ma_period_max_axis", "MaPeriodMaxAxis"};
    a[84] = {"band_negative", "BandNegative"};
    a[85] = {"stop_axis_zero", "StopAxisZero"};
    a[86] = {"stop_required", "StopRequired"};
    // The names from here to 96 come in near pairs that are easily mixed up when editing:
    // "targets_over_100" is 91 and "target_set_over_100" is 96.
    a[87] = {"targets_too_many", "TargetsTooMany"};
    a[88] = {"target_price_zero", "TargetPriceZero"};
    a[89] = {"target_size_zero", "TargetSizeZero"};
    a[90] = {"target_order", "TargetOrder"};
    a[91] = {"targets_over_100", "TargetsOver100"};
    a[92] = {"target_sets_too_many", "TargetSetsTooMany"};
    a[93] = {"target_set_too_long", "TargetSetTooLong"};
    a[94] = {"target_set_zero", "TargetSetZero"};
    a[95] = {"target_set_order", "TargetSetOrder"};
    a[96] = {"target_set_over_100", "TargetSetOver100"};
    a[97] = {"keys_required", "KeysRequired"};
    a[98] = {"keys_mode_bybit", "KeysModeBybit"};
    a[99] = {"keys_agent_key_required", "KeysAgentKeyRequired"};
    a[100] = {"keys_account_required", "KeysAccountRequired"};
    a[101] = {"keys_mode_hl", "KeysModeHl"};
    a[102] = {"keys_exchange_unknown", "KeysExchangeUnknown"};
    a[103] = {"keys_missing", "KeysMissing"};
    a[104] = {"venue_move_with_coins", "VenueMoveWithCoins"};
    a[105] = {"connection_not_found", "ConnectionNotFound"};
    a[106] = {"connection_limit", "ConnectionLimit"};
    a[107] = {"connection_account_taken", "ConnectionAccountTaken"};
    a[108] = {"connection_account_unknown", "ConnectionAccountUnknown"};
    a[109] = {"connection_primary_missing", "ConnectionPrimaryMissing"};
    a[110] = {"connection_primary", "ConnectionPrimary"};
    a[111] = {"account_change_with_coins", "AccountChangeWithCoins"};
    a[112] = {"agent_replace_not_hl", "AgentReplaceNotHl"};
    a[113] = {"key_replace_not_bybit", "KeyReplaceNotBybit"};
    a[114] = {"key_account_mismatch", "KeyAccountMismatch"};
    a[115] = {"key_account_unverified", "KeyAccountUnverified"};
    a[116] = {"hl_key_invalid", "HlKeyInvalid"};
    a[117] = {"hl_agent_rejected", "HlAgentRejected"};
    a[118] = {"bybit_key_rejected", "BybitKeyRejected"};
    a[119] = {"key_unverified", "KeyUnverified"};
    a[120] = {"key_malformed", "KeyMalformed"};
    a[121] = {"bybit_key_read_only", "BybitKeyReadOnly"};
    a[122] = {"bybit_key_no_trade", "BybitKeyNoTrade"};
    a[123] = {"bybit_key_no_spot", "BybitKeyNoSpot"};
    a[124] = {"coin_already_running", "CoinAlreadyRunning"};
    a[125] = {"coin_stopping", "CoinStopping"};
    a[126] = {"coin_not_found", "CoinNotFound"};
    a[127] = {"coin_not_resumed", "CoinNotResumed"};
    a[128] = {"coin_resuming", "CoinResuming"};
    // One letter apart from "coin_not_resumed" at 127, which is a separate code.
    a[129] = {"coins_not_resumed", "CoinsNotResumed"};
    a[130] = {"keys_unreadable", "KeysUnreadable"};
    a[131] = {"coin_other_account", "CoinOtherAccount"};
    // Number 132 is unnamed, so this entry stands at 133 and not directly after 131.
    a[133] = {"start_refused", "StartRefused"};
    a[134] = {"account_check_failed", "AccountCheckFailed"};
    a[135] = {"two_sided_unsupported", "TwoSidedUnsupported"};
    a[136] = {"interval_change_unsupported", "IntervalChangeUnsupported"};
    a[137] = {"no_pending_config", "NoPendingConfig"};
    a[138] = {"no_position_to_move", "NoPositionToMove"};
    a[139] = {"stop_price_zero", "StopPriceZero"};
    a[140] = {"stop_long_above_price", "StopLongAbovePrice"};
    a[141] = {"stop_short_below_price", "StopShortBelowPrice"};
    a[142] = {"stop_beyond_liquidation", "StopBeyondLiquidation"};
    a[143] = {"stop_rejected", "StopRejected"};
    a[144] = {"no_position_to_close", "NoPositionToClose"};
    a[145] = {"close_share_range", "CloseShareRange"};
    a[146] = {"position_read_failed", "PositionReadFailed"};
    a[147] = {"position_not_on_exchange", "PositionNotOnExchange"};
    a[148] = {"close_share_below_lot", "CloseShareBelowLot"};
    a[149] = {"close_rejected", "CloseRejected"};
    a[150] = {"close_unconfirmed", "CloseUnconfirmed"};
    a[151] = {"close_in_progress", "CloseInProgress"};
    a[152] = {"zorvan_no_stop", "ZorvanNoStop"};
    a[153] = {"zorvan_no_partial_close", "ZorvanNoPartialClose"};
    a[154] = {"coin_task_unresponsive", "CoinTaskUnresponsive"};
    a[155] = {"stop_failed", "StopFailed"};
    a[156] = {"position_open", "PositionOpen"};
    a[157] = {"position_exists", "PositionExists"};
    a[158] = {"position_foreign", "PositionForeign"};
    a[159] = {"position_wrong_side", "PositionWrongSide"};
    a[160] = {"position_gone", "PositionGone"};
    a[161] = {"coin_in_position", "CoinInPosition"};
    a[162] = {"stop_level_crossed", "StopLevelCrossed"};
    a[163] = {"backtest_cache_busy", "BacktestCacheBusy"};
    a[164] = {"pairing_token_invalid", "PairingTokenInvalid"};
    a[165] = {"maintenance_key_here", "MaintenanceKeyHere"};
    // The timeout has its own number here, apart from the general "transport" at 184.
    a[166] = {"transport_timeout", "TransportTimeout"};
    a[167] = {"transport_refused", "TransportRefused"};
    a[168] = {"take_trailing", "TakeTrailing"};
    a[169] = {"take_below_price", "TakeBelowPrice"};
    a[170] = {"take_not_in_position", "TakeNotInPosition"};
    a[171] = {"ks_no_take", "KsNoTake"};
    a[172] = {"margin_isolated", "MarginIsolated"};
    a[173] = {"margin_switch_failed", "MarginSwitchFailed"};
    a[174] = {"grid_rung_absent", "GridRungAbsent"};
    a[175] = {"grid_not_restored", "GridNotRestored"};
    a[176] = {"grid_rung_removed", "GridRungRemoved"};
    // Number 177 is skipped.
    a[178] = {"trades_cursor_pair", "TradesCursorPair"};
    a[179] = {"daemon_outdated", "DaemonOutdated"};
    a[180] = {"terminal_outdated", "TerminalOutdated"};
    a[181] = {"daemon_feature_missing", "DaemonFeatureMissing"};
    a[182] = {"pin_mismatch", "PinMismatch"};
    a[183] = {"unauthorized", "Unauthorized"};
    a[184] = {"transport", "Transport"};
    a[185] = {"cabinet_unreachable", "CabinetUnreachable"};
    a[186] = {"cabinet_server", "CabinetServer"};
    // Numbers 187 and 188 are skipped, though the names on both sides share the prefix "cabinet".
    a[189] = {"cabinet_refused", "CabinetRefused"};
    a[190] = {"cabinet_decode", "CabinetDecode"};
    a[191] = {"cabinet_oauth", "CabinetOauth"};
    a[192] = {"cabinet_site_error", "CabinetSiteError"};
    a[193] = {"login_required", "LoginRequired"};
    a[194] = {"session_expired", "SessionExpired"};
    // Number 195 is skipped.
    a[196] = {"share_not_found", "ShareNotFound"};
    a[197] = {"share_disabled", "ShareDisabled"};
    a[198] = {"share_unsupported", "ShareUnsupported"};
    a[199] = {"login_rate_limited", "LoginRateLimited"};
    a[200] = {"vps_not_connected", "VpsNotConnected"};
    a[201] = {"daemon_token_missing", "DaemonTokenMissing"};
    a[202] = {"daemon_token_lost", "DaemonTokenLost"};
    a[203] = {"ssh_auth_required", "SshAuthRequired"};
    a[204] = {"ssh_key_missing", "SshKeyMissing"};
    a[205] = {"ssh_key_missing_manual", "SshKeyMissingManual"};
    a[206] = {"host_key_changed", "HostKeyChanged"};
    a[207] = {"install_failed", "InstallFailed"};
    // Stands alone between two gaps: 208 to 212 before it and 214 after it.
    a[213] = {"pairing_code_invalid", "PairingCodeInvalid"};
    a[215] = {"position_open_unpair", "PositionOpenUnpair"};
    a[216] = {"daemon_unreachable_unpair", "DaemonUnreachableUnpair"};
    a[217] = {"unpair_failed", "UnpairFailed"};
    a[218] = {"stream_not_connected", "StreamNotConnected"};
    a[219] = {"timeframe_unknown", "TimeframeUnknown"};
    a[220] = {"filename_empty", "FilenameEmpty"};
    a[221] = {"save_dir_missing", "SaveDirMissing"};
    a[222] = {"file_write_failed", "FileWriteFailed"};
    // The code error_body_client_internal reports, kept apart from "internal" at 0.
    a[223] = {"client_internal", "ClientInternal"};
    a[224] = {"order_vanished", "OrderVanished"};
    a[225] = {"qty_below_lot", "QtyBelowLot"};
    a[226] = {"target_below_lot", "TargetBelowLot"};
    a[227] = {"target_below_notional", "TargetBelowNotional"};
    a[228] = {"target_rejected", "TargetRejected"};
    a[229] = {"stop_not_configured", "StopNotConfigured"};
    a[230] = {"balance_mode_unknown", "BalanceModeUnknown"};
    // Numbers 231 to 238 are skipped.
    a[239] = {"job_cancelled", "JobCancelled"};
    a[240] = {"job_kind_unknown", "JobKindUnknown"};
    a[241] = {"history_too_short", "HistoryTooShort"};
    a[242] = {"selfcheck_failed", "SelfcheckFailed"};
    a[243] = {"job_failed", "JobFailed"};
    a[244] = {"report_cancelled", "ReportCancelled"};
    a[245] = {"report_failed", "ReportFailed"};
    a[246] = {"preflight_arch", "PreflightArch"};
    a[247] = {"preflight_no_systemd", "PreflightNoSystemd"};
    // Digits do not begin a new word in the CamelCase form: "sha256sum" becomes "Sha256sum".
    a[248] = {"preflight_no_sha256sum", "PreflightNoSha256sum"};
    a[249] = {"preflight_low_disk", "PreflightLowDisk"};
    // The last named slot; 251 to 255 stay empty.
    a[250] = {"daemon_downgrade", "DaemonDowngrade"};
    return a;
}();

}  // namespace

// The cast keeps the index within the table. A number without a name gives an empty view rather
// than an error. This is the spelling that into_body and error_body_new copy into a reply.
std::string_view error_code_name(ErrorCode code) { return kNames[static_cast<std::uint8_t>(code)].snake; }

// Only the debug text of a Refusal uses this spelling in error_body.cpp; it is not accepted by
// error_code_from_name.
std::string_view error_code_debug_name(ErrorCode code) {
    return kNames[static_cast<std::uint8_t>(code)].camel;
}

// Tells whether a raw number may be turned into an ErrorCode that has a name: true for 9, false
// for 10. The parameter is a byte, so no range check is needed.
bool error_code_known(std::uint8_t number) { return !kNames[number].snake.empty(); }

// The exact inverse of error_code_name for named codes: "coin_not_found" stops at slot 126 and
// returns that code. Matching is case-sensitive, so "CoinNotFound" gives none, as does any text
// not in the table.
std::optional<ErrorCode> error_code_from_name(std::string_view name) {
    // A linear scan that returns the lowest matching number, so two slots must not share a
    // snake_case name: the higher one could not be reached from its name.
    for (std::size_t i = 0; i < kNames.size(); ++i) {
        // Without the check for an empty slot, an empty input would match the first gap and come
        // back as code 10.
        if (!kNames[i].snake.empty() && kNames[i].snake == name) return static_cast<ErrorCode>(i);
    }
    return std::nullopt;
}

}  // namespace zorvan::records
