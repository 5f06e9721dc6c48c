/*
 * Answers a terminal's requests for saved favorites, their lists, the shared library and share
 * links, from memory alone. Each request goes first to the notifications handler and then to one
 * Lab object, whose handle() matches method and path and sends the list routes on to lab_list();
 * an empty result means that neither knows the request. What save-rerun stores is what the
 * listing, lookup, report and library routes later read, so a test has to save a favorite before
 * it can use them. One mutex, held for the whole of handle(), guards all of this state.
 */
#include "tests/support/stand_ins/account_lab.h"

#include <cstdio>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "records/requests/lab.h"
#include "tests/support/stand_ins/account_notifications.h"
#include "records/views/account.h"

namespace zorvan::test {

namespace {

constexpr std::string_view favorites = "/api/v1/strategy/favorites";
constexpr std::string_view lab_lists_base = "/api/v1/strategy/lab-lists";

// A query parameter's value as it stands in the target (the lab's values need no decoding).
std::string query_value(const std::string& target, std::string_view key) {
  // For "/x?list=12&a=b" and "list", the first pair ends at the '&', splits at its '=' and gives
  // "12". The first match wins, and a missing key gives the same empty string as a key with an
  // empty value.
  const auto q = target.find('?');
  if (q == std::string::npos) return {};
  std::string_view rest = std::string_view(target).substr(q + 1);
  while (!rest.empty()) {
    const auto amp = rest.find('&');
    const auto pair = rest.substr(0, amp);
    const auto eq = pair.find('=');
    if (eq != std::string_view::npos && pair.substr(0, eq) == key) return std::string(pair.substr(eq + 1));
    // Without this stop, npos + 1 would wrap to 0, nothing would be removed and the loop would
    // never end.
    if (amp == std::string_view::npos) break;
    rest.remove_prefix(amp + 1);
  }
  return {};
}

// The service's own notation for the kind of candles: "HA" for Heikin-Ashi, whichever way the
// terminal names them.
std::string candle_notation(const std::string& kind) {
  // Other kinds pass through unchanged. The lookup route runs both sides through this, so
  // "heikin_ashi" matches a favorite saved as "HA".
  return kind == "heikin_ashi" || kind == "HA" ? "HA" : kind;
}

StandInReply reply(unsigned status, std::string body) { return StandInReply{.status = status, .body = std::move(body)}; }

StandInReply not_found() { return reply(404, R"({"message":"not found"})"); }

// The state behind the routes. Ids only count up and are not reused after a deletion, so an old id
// can't come to mean a newer favorite or list.
struct Lab {
  std::mutex mutex;
  std::int64_t next_id = 101;
  // The favorite is what the listing returns; the combo is the setting as it was sent, kept for
  // lookup and for the report.
  struct Entry {
    records::Favorite favorite;
    records::FavoriteCombo combo;
  };
  std::map<std::int64_t, Entry> entries;
  int shares = 0;
  std::map<std::string, nlohmann::json> shared;
  // Ids stay here when their favorite is deleted.
  std::set<std::int64_t> shared_to_library;
  std::map<std::int64_t, records::LabList> lists;
  std::int64_t next_list = 1;

  // The id in ".../favorites/{id}{tail}".
  static std::optional<std::int64_t> favorite_id_of(const std::string& path, std::string_view tail) {
    // ".../favorites/101/list" with the tail "/list" gives 101. With an empty tail the same path
    // leaves "101/list", which the digit check turns down, so the two routes don't catch each
    // other's requests.
    const std::string head = std::string(favorites) + "/";
    if (!path.starts_with(head) || !path.ends_with(tail)) return std::nullopt;
    const std::string id = path.substr(head.size(), path.size() - head.size() - tail.size());
    if (id.empty() || id.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
    return std::stoll(id);
  }

  // The lab's lists: the page, a new list, a renamed or recoloured one, a deleted one (its
  // favorites stay, in no list).
  StandInReply lab_list(const LoggedRequest& r, const std::string& path) {
    // Runs under the lock that handle() already holds; locking the mutex again here would
    // deadlock.
    if (r.method == "GET" && path == lab_lists_base) {
      records::LabListsPage page;
      page.max = 20;
      for (auto& [id, list] : lists) {
        // The count is worked out afresh for each request, and the stored list still carries the
        // sum from the last one. A favorite in no list compares unequal to every id.
        list.count = 0;
        for (const auto& [fid, e] : entries) list.count += e.favorite.lab_list_id == id;
        page.data.push_back(list);
      }
      // Counts favorites, not lists: with three favorites, one of them in a list, total is 3 and
      // unlisted is 2.
      page.total = static_cast<std::int64_t>(entries.size());
      for (const auto& [fid, e] : entries) page.unlisted += !e.favorite.lab_list_id;
      return reply(200, records::write_account_reply(page));
    }
    // Parsing without exceptions turns bad JSON into a value that is not an object, so every field
    // then takes its fallback.
    const auto body = nlohmann::json::parse(r.body.empty() ? "{}" : r.body, nullptr, false);
    // The fallback is a default for a new list and the present value for a PATCH, so a PATCH that
    // names only the color keeps the name.
    auto text = [&](const char* key, std::string fallback) {
      return body.is_object() && body.contains(key) && body[key].is_string() ? body[key].get<std::string>() : fallback;
    };
    if (r.method == "POST" && path == lab_lists_base) {
      // The same limit as the page's max above; keep the two equal.
      if (lists.size() >= 20) return reply(422, R"({"message":"too many lists"})");
      records::LabList list{next_list++, text("name", "Список"), text("color", "blue"),
                            static_cast<std::int64_t>(lists.size()), 0};
      if (list.name.empty()) return reply(422, R"({"message":"a list needs a name"})");
      lists[list.id] = list;
      return reply(201, R"({"data":)" + records::write_account_reply(list) + "}");
    }
    const std::string id_text = path.substr(std::string(lab_lists_base).size() + 1);
    if (id_text.empty() || id_text.find_first_not_of("0123456789") != std::string::npos) return not_found();
    auto it = lists.find(std::stoll(id_text));
    if (it == lists.end()) return not_found();
    if (r.method == "PATCH") {
      it->second.name = text("name", it->second.name);
      it->second.color = text("color", it->second.color);
      return reply(200, R"({"data":)" + records::write_account_reply(it->second) + "}");
    }
    if (r.method == "DELETE") {
      // The favorites are released before the erase, because the loop still reads the list's id
      // through the iterator that the erase invalidates.
      for (auto& [fid, e] : entries) {
        if (e.favorite.lab_list_id == it->first) e.favorite.lab_list_id.reset();
      }
      lists.erase(it);
      return reply(200, R"({"deleted":true})");
    }
    return not_found();
  }

  // Paths are compared without the query, which is read from the target where it is needed.
  std::optional<StandInReply> handle(const LoggedRequest& r) {
    std::lock_guard lock(mutex);
    const std::string path = r.path();
    if (r.method == "GET" && path == favorites) {
      // All of them, those in no list (list=none) or those of one list.
      const std::string list = query_value(r.target, "list");
      records::FavoritesPage page;
      // Ids grow with each save, so walking the map backwards lists the newest first.
      for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        const auto& in = it->second.favorite.lab_list_id;
        if (list == "none" && in) continue;
        // Ids are compared as text, so an unknown or malformed list gives an empty page, not an
        // error.
        if (!list.empty() && list != "none" && (!in || std::to_string(*in) != list)) continue;
        page.data.push_back(it->second.favorite);
      }
      page.meta = {{"current_page", 1}, {"last_page", 1}, {"total", page.data.size()}};
      return reply(200, records::write_account_reply(page));
    }
    if (r.method == "POST" && path == std::string(favorites) + "/save-rerun") {
      auto combo = records::favorite_combo_from_value(nlohmann::json::parse(r.body, nullptr, false));
      if (!combo) return reply(422, R"({"message":"bad setting"})");
      // Saving the same setting twice makes two favorites with different ids.
      const std::int64_t id = next_id++;
      records::Favorite f;
      f.favorite_id = id;
      f.symbol = combo->symbol;
      f.strategy_id = combo->strategy_id;
      f.candle_type = candle_notation(combo->candle_type);
      f.timeframe = combo->timeframe;
      f.optimization_period_days = combo->optimization_period_days;
      f.params = combo->params;
      f.snapshotted_net_profit = combo->snapshot.net_profit;
      f.snapshotted_win_rate_pct = combo->snapshot.win_rate_pct;
      f.snapshotted_max_drawdown_pct = combo->snapshot.max_drawdown_pct;
      f.favorited_at = "2026-12-15T12:00:00Z";
      // The combo is moved away here, so the fields above must be copied from it first.
      entries[id] = Entry{std::move(f), std::move(*combo)};
      return reply(200, records::write_account_reply(records::SaveResult{id, std::nullopt}));
    }
    if (r.method == "POST" && path == std::string(favorites) + "/lookup") {
      auto identity = records::favorite_identity_from_value(nlohmann::json::parse(r.body, nullptr, false));
      if (!identity) return reply(422, R"({"message":"bad identity"})");
      // std::hash promises equal results only within one run of the program, so tests may compare
      // these hashes with each other but not with a fixed text.
      records::LookupResult found{std::nullopt, "h-" + std::to_string(std::hash<std::string>{}(identity->params.dump()))};
      for (const auto& [id, e] : entries) {
        const auto& c = e.combo;
        if (c.strategy_id == identity->strategy_id && c.symbol == identity->symbol &&
            candle_notation(c.candle_type) == candle_notation(identity->candle_type) && c.timeframe == identity->timeframe &&
            c.optimization_period_days == identity->optimization_period_days && c.params == identity->params) {
          // The loop goes on after a match, so among duplicates the highest id, the latest saved,
          // is returned.
          found.favorite_id = id;
        }
      }
      return reply(200, records::write_account_reply(found));
    }
    if (auto id = favorite_id_of(path, "/list"); id && r.method == "PUT") {
      auto it = entries.find(*id);
      if (it == entries.end()) return not_found();
      const auto body = nlohmann::json::parse(r.body, nullptr, false);
      // Stays empty when list_id is absent, null or not an integer, which takes the favorite out
      // of its list. An unknown list is refused before anything changes.
      std::optional<std::int64_t> list;
      if (body.is_object() && body.contains("list_id") && body["list_id"].is_number_integer()) {
        list = body["list_id"].get<std::int64_t>();
        if (!lists.contains(*list)) return reply(422, R"({"message":"no such list"})");
      }
      it->second.favorite.lab_list_id = list;
      return reply(200, records::write_account_reply(records::FavoriteListSet{*id, list}));
    }
    if (auto id = favorite_id_of(path, ""); id && r.method == "DELETE") {
      if (entries.erase(*id) == 0) return not_found();
      return reply(200, R"({"deleted":true})");
    }
    if (r.method == "POST" && path == "/api/v1/strategy/library/add") {
      const auto body = nlohmann::json::parse(r.body, nullptr, false);
      // Ids start at 101, so the fallback 0 matches no favorite and ends in a 404.
      const std::int64_t id = body.is_object() ? body.value("favorite_id", std::int64_t{0}) : 0;
      if (!entries.contains(id)) return not_found();
      // True only the first time; adding the same favorite again still succeeds, with added false.
      const bool added = shared_to_library.insert(id).second;
      return reply(200, records::write_account_reply(records::AddToLibrary{added, id}));
    }
    // The slash keeps out longer names that merely begin with the same text.
    if (path == lab_lists_base || path.starts_with(std::string(lab_lists_base) + "/")) return lab_list(r, path);
    if (r.method == "GET" && path == "/api/v1/terminal/release/latest") {
      // The build being tried is the newest there is.
      return reply(204, "");
    }
    if (auto id = favorite_id_of(path, "/report"); id && r.method == "GET") {
      // What was saved with the favorite: the report's window and money, and the candles it was
      // computed on, so that it opens on them again. A favorite saved without them has none.
      auto it = entries.find(*id);
      if (it == entries.end()) return not_found();
      const records::FavoriteCombo& c = it->second.combo;
      // A report, or either end of the candle range, is enough for an answer.
      if (c.report.is_null() && !c.candle_start_ms && !c.candle_end_ms) return not_found();
      records::FavoriteReport stored{*id, records::CandleRange{c.candle_interval, c.candle_start_ms, c.candle_end_ms},
                                     c.report};
      return reply(200, records::write_account_reply(stored));
    }
    if (r.method == "GET" && path == "/api/v1/strategy/library") {
      // Nobody else shares here: the library is empty.
      return reply(200, R"({"data":[],"meta":{"current_page":1,"last_page":1,"total":0}})");
    }
    if (r.method == "POST" && path == "/api/v1/strategy/shares") {
      // Ten letters and digits, the form a share link carries.
      char number[8];
      // The remainder keeps the number to four digits, which fit the buffer: the first share gives
      // "SH0001ZORV". After 10000 shares the codes repeat and replace the earlier settings.
      std::snprintf(number, sizeof number, "%04d", ++shares % 10000);
      const std::string code = "SH" + std::string(number) + "ZORV";
      auto body = nlohmann::json::parse(r.body, nullptr, false);
      // A body that is not an object still gets a link, but nothing is stored, so opening that
      // code gives a 404.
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

// Each call starts with an empty Lab. The handler shares ownership of it, which keeps the state
// alive after this function returns.
void serve_account_lab(CabinetStandIn& cabinet) {
  auto lab = std::make_shared<Lab>();
  auto notifications = notifications_handler();
  cabinet.set_api_handler([lab, notifications](const LoggedRequest& r) -> std::optional<StandInReply> {
    if (auto answer = notifications(r)) return answer;
    return lab->handle(r);
  });
}

}  // namespace zorvan::test
