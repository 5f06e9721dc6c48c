#include "tests/support/stand_ins/account_notifications.h"

#include <ctime>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace zorvan::test {

namespace {

using Clock = std::chrono::system_clock;

struct Event {
  const char* key;
  const char* ru;
  const char* en;
};
struct Group {
  const char* key;
  const char* ru;
  const char* en;
  std::vector<Event> items;
};

// Built once, on the first call, and shared from then on. The order here is the order of the
// reply, and a key added here is at once listed by settings and accepted by known_event.
const std::vector<Group>& groups() {
  static const std::vector<Group> all{
      {"trades",
       "Сделки",
       "Trades",
       {{"trade_opened", "Открыта позиция", "Position opened"},
        {"trade_closed", "Сделка закрыта", "Trade closed"},
        {"grid_filled", "Исполнен ордер сетки", "Grid order filled"},
        {"stop_hit", "Сработал стоп", "Stop triggered"}}},
      {"errors",
       "Ошибки",
       "Errors",
       {{"coin_error", "Монета остановилась из-за ошибки", "A coin stopped on an error"},
        {"order_rejected", "Биржа отклонила ордер", "The exchange rejected an order"}}},
      {"server",
       "Сервер",
       "Server",
       {{"server_offline", "Сервер не отвечает", "The server does not answer"},
        {"disk_low", "На сервере мало места", "The server is low on disk space"},
        {"daemon_update", "Вышло обновление программы сервера", "A server program update is out"}}},
      {"account",
       "Аккаунт",
       "Account",
       {{"new_sign_in", "Вход с нового устройства", "Sign-in from a new device"},
        {"billing", "Оплата и подписка", "Billing and subscription"}}},
  };
  return all;
}

bool known_event(std::string_view key) {
  for (const auto& g : groups()) {
    for (const auto& e : g.items) {
      if (key == e.key) return true;
    }
  }
  return false;
}

// Whole seconds in UTC: to_time_t drops the fraction and gmtime_r ignores the machine's time zone.
// The text takes 20 characters, such as 2024-01-02T03:04:05Z, so the 32-byte buffer holds it with
// its terminator.
std::string iso_utc(Clock::time_point t) {
  const std::time_t s = Clock::to_time_t(t);
  std::tm tm{};
  gmtime_r(&s, &tm);
  char out[32];
  std::strftime(out, sizeof out, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return out;
}

StandInReply json_reply(unsigned status, const nlohmann::json& body) {
  return StandInReply{.status = status, .body = body.dump()};
}

struct Notifications {
  std::mutex mutex;
  std::chrono::milliseconds completes_after;
  bool email_enabled = true;
  nlohmann::json email_prefs = nlohmann::json::object();
  nlohmann::json telegram_prefs = nlohmann::json::object();
  bool telegram_connected = false;
  // Set from the moment a link is handed out until settle completes it; linked_at has a meaning
  // only while this is set.
  std::optional<std::string> pending_code;
  Clock::time_point linked_at{};
  int links = 0;

  explicit Notifications(std::chrono::milliseconds after) : completes_after(after) {}

  // The user opens the bot and presses Start a moment after the link was handed out.
  void settle() {
    // No timer runs: the link completes on the first request that comes late enough. With the
    // default five seconds, a request after 4.9 s still shows the code as pending and one after 5
    // s shows the channel connected.
    if (pending_code && Clock::now() - linked_at >= completes_after) {
      telegram_connected = true;
      pending_code.reset();
    }
  }

  // The prefs hold just the events that were set, so an event nobody has touched is absent from
  // them, while the groups list every event.
  nlohmann::json settings(bool english) const {
    nlohmann::json g = nlohmann::json::array();
    for (const auto& group : groups()) {
      nlohmann::json items = nlohmann::json::array();
      for (const auto& e : group.items) items.push_back({{"key", e.key}, {"label", english ? e.en : e.ru}});
      g.push_back({{"key", group.key}, {"label", english ? group.en : group.ru}, {"items", std::move(items)}});
    }
    // Stays a JSON null, not a missing field, when no link is waiting.
    nlohmann::json pending = nullptr;
    if (pending_code) {
      pending = {{"deep_link", "https://t.me/vokla_zorvan_bot?start=" + *pending_code},
                 {"code", *pending_code},
                 {"expires_at", iso_utc(linked_at + std::chrono::minutes(10))}};
    }
    return {
        {"email",
         {{"address", "user@example.test"},
          {"enabled", email_enabled},
          {"verified", true},
          {"digest_hint", english ? "Trade emails are gathered into one digest an hour."
                                  : "Письма о сделках собираются в одну сводку раз в час."},
          {"prefs", email_prefs}}},
        {"telegram",
         {{"available", true},
          {"connected", telegram_connected},
          {"blocked", false},
          {"bot_username", "vokla_zorvan_bot"},
          {"username", telegram_connected ? nlohmann::json("tryout_user") : nlohmann::json(nullptr)},
          {"pending", std::move(pending)},
          {"prefs", telegram_prefs}}},
        {"groups", std::move(g)},
    };
  }

  // Another path gives nullopt before the lock is taken, so that the request can be offered to
  // another handler. A known path with a method not covered below ends in 405.
  std::optional<StandInReply> handle(const LoggedRequest& r) {
    const std::string path = r.path();
    if (path != "/api/v1/notifications" && path != "/api/v1/notifications/telegram/link") return std::nullopt;
    const bool english = r.header("accept-language").starts_with("en");
    std::lock_guard lock(mutex);
    // Has to come before the branches, so that every reply below already shows a link that has
    // just completed.
    settle();
    if (r.method == "GET" && path == "/api/v1/notifications") return json_reply(200, settings(english));
    if (r.method == "PUT" && path == "/api/v1/notifications") {
      // The last argument turns exceptions off: malformed JSON becomes a discarded value, which
      // the is_object test below tells apart.
      const auto body = nlohmann::json::parse(r.body, nullptr, false);
      const std::string channel = body.is_object() ? body.value("channel", "") : "";
      if (channel != "email" && channel != "telegram") {
        return json_reply(422, {{"message", "channel must be email or telegram"}});
      }
      if (body.contains("prefs")) {
        const auto& prefs = body["prefs"];
        if (!prefs.is_object()) return json_reply(422, {{"message", "prefs must be an object"}});
        // All events are checked before the first is stored, so one unknown key or non-boolean
        // value leaves the channel's prefs as they were.
        for (const auto& [key, value] : prefs.items()) {
          if (!known_event(key) || !value.is_boolean()) return json_reply(422, {{"message", "unknown event " + key}});
        }
        auto& into = channel == "email" ? email_prefs : telegram_prefs;
        // Merges into what was set before: events not named in the request keep their value.
        for (const auto& [key, value] : prefs.items()) into[key] = value;
      }
      if (body.contains("enabled")) {
        if (channel != "email" || !body["enabled"].is_boolean()) {
          return json_reply(422, {{"message", "only the email channel is switched on and off"}});
        }
        email_enabled = body["enabled"].get<bool>();
      }
      return json_reply(200, settings(english));
    }
    if (r.method == "POST" && path == "/api/v1/notifications/telegram/link") {
      char code[16];
      // The remainder keeps the number within five digits, so the code is always eight characters:
      // the first link gives ZRV00001 and the hundred-thousandth ZRV00000.
      std::snprintf(code, sizeof code, "ZRV%05d", ++links % 100000);
      pending_code = code;
      // Asking for a new link drops the present connection. It also replaces a code still waiting,
      // and the delay starts again from now.
      telegram_connected = false;
      linked_at = Clock::now();
      return json_reply(200, settings(english));
    }
    return json_reply(405, {{"message", "method not allowed"}});
  }
};

}  // namespace

AccountHandler notifications_handler(std::chrono::milliseconds link_completes_after) {
  // Shared because std::function needs a copyable callable and a mutex cannot be copied: every
  // copy of the handler works on the same state, which lives until the last copy is gone.
  auto state = std::make_shared<Notifications>(link_completes_after);
  return [state](const LoggedRequest& r) { return state->handle(r); };
}

}  // namespace zorvan::test
