#include "tests/support/stand_ins/account_lab.h"

#include <cstdio>
#include <functional>
#include <map>
#include <mutex>

#include <nlohmann/json.hpp>

#include "records/requests/lab.h"
#include "records/views/account.h"

namespace zorvan::test {

namespace {

constexpr std::string_view favorites = "/api/v1/strategy/favorites";

StandInReply reply(unsigned status, std::string body) { return StandInReply{.status = status, .body = std::move(body)}; }

StandInReply not_found() { return reply(404, R"({"message":"not found"})"); }

struct Lab {
  std::mutex mutex;
  std::int64_t next_id = 101;
  struct Entry {
    records::Favorite favorite;
    records::FavoriteCombo combo;
  };
  std::map<std::int64_t, Entry> entries;
  int shares = 0;
  std::map<std::string, nlohmann::json> shared;

  std::optional<StandInReply> handle(const LoggedRequest& r) {
    std::lock_guard lock(mutex);
    const std::string path = r.path();
    if (r.method == "GET" && path == favorites) {
      records::FavoritesPage page;
      for (auto it = entries.rbegin(); it != entries.rend(); ++it) page.data.push_back(it->second.favorite);
      page.meta = {{"current_page", 1}, {"last_page", 1}, {"total", page.data.size()}};
      return reply(200, records::write_account_reply(page));
    }
    if (r.method == "POST" && path == std::string(favorites) + "/save-rerun") {
      auto combo = records::favorite_combo_from_value(nlohmann::json::parse(r.body, nullptr, false));
      if (!combo) return reply(422, R"({"message":"bad setting"})");
      const std::int64_t id = next_id++;
      records::Favorite f;
      f.favorite_id = id;
      f.symbol = combo->symbol;
      f.strategy_id = combo->strategy_id;
      f.candle_type = combo->candle_type;
      f.timeframe = combo->timeframe;
      f.optimization_period_days = combo->optimization_period_days;
      f.params = combo->params;
      f.snapshotted_net_profit = combo->snapshot.net_profit;
      f.snapshotted_win_rate_pct = combo->snapshot.win_rate_pct;
      f.snapshotted_max_drawdown_pct = combo->snapshot.max_drawdown_pct;
      f.favorited_at = "2026-12-15T12:00:00Z";
      entries[id] = Entry{std::move(f), std::move(*combo)};
      return reply(200, records::write_account_reply(records::SaveResult{id, std::nullopt}));
    }
    if (r.method == "POST" && path == std::string(favorites) + "/lookup") {
      auto identity = records::favorite_identity_from_value(nlohmann::json::parse(r.body, nullptr, false));
      if (!identity) return reply(422, R"({"message":"bad identity"})");
      records::LookupResult found{std::nullopt, "h-" + std::to_string(std::hash<std::string>{}(identity->params.dump()))};
      for (const auto& [id, e] : entries) {
        const auto& c = e.combo;
        if (c.strategy_id == identity->strategy_id && c.symbol == identity->symbol &&
            c.candle_type == identity->candle_type && c.timeframe == identity->timeframe &&
            c.optimization_period_days == identity->optimization_period_days && c.params == identity->params) {
          found.favorite_id = id;
        }
      }
      return reply(200, records::write_account_reply(found));
    }
    if (r.method == "GET" && path.starts_with(std::string(favorites) + "/") && path.ends_with("/report")) {
      // A favorite saved from a sweep's row carries no stored report: the report runs anew.
      return not_found();
    }
    if (r.method == "GET" && path == "/api/v1/strategy/library") {
      // Nobody else shares here: the library is empty.
      return reply(200, R"({"data":[],"meta":{"current_page":1,"last_page":1,"total":0}})");
    }
    if (r.method == "POST" && path == "/api/v1/strategy/shares") {
      // Ten letters and digits, the form a share link carries.
      char number[8];
      std::snprintf(number, sizeof number, "%04d", ++shares % 10000);
      const std::string code = "SH" + std::string(number) + "ZORV";
      auto body = nlohmann::json::parse(r.body, nullptr, false);
      if (body.is_object()) {
        body.erase("snapshot");
        body["code"] = code;
        shared[code] = std::move(body);
      }
      return reply(200, records::write_account_reply(records::ShareLink{code, "https://cabinet.test/s/" + code}));
    }
    if (r.method == "POST" && path == "/api/v1/strategy/shares/open") {
      // The setting as it was shared, found by its code.
      const auto body = nlohmann::json::parse(r.body, nullptr, false);
      const auto code = body.is_object() ? body.value("code", std::string()) : std::string();
      const auto found = shared.find(code);
      if (found == shared.end()) return reply(404, R"({"message":"not found"})");
      return reply(200, found->second.dump());
    }
    return std::nullopt;
  }
};

}  // namespace

void serve_account_lab(CabinetStandIn& cabinet) {
  auto lab = std::make_shared<Lab>();
  cabinet.set_api_handler([lab](const LoggedRequest& r) { return lab->handle(r); });
}

}  // namespace zorvan::test
