/*
 * Builds the JSON text of a coin list from an index alone, so every run sees the same bytes. One
 * function writes a single coin, and the other joins 500 of them into a reply that is kept for the
 * life of the process. Callers share that one string by const reference, so the cost of building
 * it falls on the first call only.
 */
#pragma once
// The coin list reply of 500 coins with full status, as the daemon writes it: shared by the
// benchmarks of the records and of the coin list command, and by the one-pass reader's tests.

#include <cstdio>
#include <string>

namespace zorvan::test {

// One coin with every one of its 39 keys present, in the daemon's pretty-printed layout.
inline std::string coin(int i) {
    // The fragment ends in a comma because another key follows it in the coin. For i = 4 it holds
    // avg_entry 96255.50, qty 0.0124, tp_price 97217.00 and stop_price 87996.00.
    char nums[256];
    std::snprintf(nums, sizeof nums,
                  R"("avg_entry": %.2f, "qty": %.4f, "tp_price": %.2f, "stop_price": %.2f,)",
                  96250.5 + i * 1.25, 0.012 + i * 0.0001, 97213.0 + i, 88000.0 - i);
    // Only connection, symbol and the four numbers above depend on i: coin 7 gets connection 1 and
    // symbol COIN7USDT. The line breaks and indentation inside the raw strings are part of the
    // data, so reformatting them changes the text that readers parse.
    std::string s = R"({
      "connection": )" + std::to_string(i % 3) + R"(,
      "symbol": "COIN)" + std::to_string(i) + R"(USDT",
      "state": "running",
      "in_position": true,
      )" + nums + R"(
      "tp_error": "take-profit order rejected",
      "tp_refusal": {"code": "exchange_below_min_order", "params": {"symbol": "COIN", "min_qty": 0.001}, "message": "объём ниже минимального"},
      "trail_armed": false,
      "pending_config": {"symbol": "COIN", "interval": "60", "margin": 150, "leverage": 3, "rsi_period": 14, "rsi_entry": 28,
                         "tp_pct": 1.2, "adx_period": 0, "adx_threshold": 0, "orders": 6, "coverage_pct": 9, "multiplier_pct": 40, "log_coef": 1.1},
      "side": "long",
      "stop_error": "stop rejected",
      "stop_refusal": {"code": "exchange", "message": "биржа отклонила стоп"},
      "stop_manual": true,
      "entry_error": null,
      "entry_refusal": null,
      "warmup": {"have": 200, "need": 200, "series": [{"tf": "60", "have": 120, "need": 120, "seeding": false}, {"tf": "240", "have": 10, "need": 50, "seeding": true}]},
      "targets_error": null,
      "targets_refusal": null,
      "awaiting_side": "short",
      "targets": [{"price": 97500.5, "qty": 0.006}, {"price": 98200, "qty": 0.006}],
      "bands": {"sma": 96000.25, "upper": 97920.255, "lower": 94080.245},
      "grid_prices": [95288.0, 94325.5, 93363.0, 92400.5, 91438.0],
      "grid_qty": [0.012, 0.018, 0.027, 0.0405, 0.06075],
      "breakeven_price": 96346.7,
      "realized_pnl": 42.75,
      "realized_total": 118.2,
      "reinvested": 3.5,
      "grid_filled": 2,
      "grid_total": 6,
      "grid_unplaced": 1,
      "grid_refusal": {"code": "grid_rung_removed", "params": {"level": 3}, "message": "ордер сетки снят биржей"},
      "close_unconfirmed": false,
      "stop_after_cycle": false,
      "tp_manual": false,
      "config": {
        "symbol": "COIN", "interval": "15", "strategy": "zorvan", "margin": 250, "leverage": 5,
        "rsi_period": 14, "rsi_entry": 30,
        "entry": [{"kind": "rsi", "period": 14, "entry_below": 30}, {"kind": "macd", "fast": 12, "slow": 26, "signal": 9, "hist_below_pct": 0, "tf": "60"}],
        "tp_pct": 1.0, "adx_period": 0, "adx_threshold": 0, "exit_mode": "fixed",
        "trail_activation_pct": 0, "trail_distance_pct": 0, "exit_base": "breakeven",
        "orders": 6, "coverage_pct": 8, "multiplier_pct": 50, "log_coef": 1.2,
        "grid_shape": "offset", "power_coef": 0, "reinvest": true, "reinvest_pct": 50
      },
      "liq_price": 71210.4
    })";
    return s;
}

inline const std::string& body() {
    // A function-local static is initialised once, even when several threads make the first call
    // together, and the returned reference stays valid until the program exits.
    static const std::string b = [] {
        std::string s = "{\n  \"coins\": [\n";
        for (int i = 0; i < 500; ++i) {
            // The separator goes before each coin but the first, which gives 499 separators for
            // 500 coins and no trailing comma.
            if (i) s += ",\n";
            s += coin(i);
        }
        s += "\n  ],\n  \"not_resumed\": []\n}\n";
        return s;
    }();
    return b;
}

}  // namespace zorvan::test
