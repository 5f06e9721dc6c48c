// The live relay and the pairing commands through the dispatcher, against the TLS WebSocket
// stand-in and the TLS daemon stand-in.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "app/commands/live.h"
#include "app/live_relay.h"
#include "app/pairing_code.h"
#include "app/run.h"
#include "app/tests/app_test_util.h"
#include "tests/support/daemon_stand_in.h"
#include "tests/support/ws_stand_in.h"

namespace zorvan::app {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing::Outcome;
using testing::WaitableReply;
using test::WsAction;

// Every event the page would receive, as "name payload".
class RecordingApp final : public AppHandle {
public:
    // Both routes end in emit_text, so there is one place that records. The payload is serialised
    // by dump(), which writes object keys in sorted order, while text handed to emit_text is kept
    // byte for byte. That is why the exact-payload tests can check member order only for events
    // emitted as text.
    void emit(std::string_view event, json payload) override { emit_text(event, payload.dump()); }
    void emit_text(std::string_view event, std::string text) override {
        std::lock_guard lock(mutex_);
        events_.push_back(std::string(event) + " " + text);
        // The lock is needed because events can arrive from a stream's thread while the test
        // thread reads the list. Each new event wakes wait_for so that it counts again.
        cv_.notify_all();
    }
    void focus_main_window() override {}
    std::optional<std::filesystem::path> data_dir() const override { return std::nullopt; }
    std::optional<std::filesystem::path> downloads_dir() const override { return std::nullopt; }
    std::optional<std::filesystem::path> home_dir() const override { return std::nullopt; }

    // Blocks until at least n events are recorded or the timeout passes, then returns a copy of
    // everything recorded so far. A timeout is not signalled: the result is simply shorter, so a
    // caller must check the size before indexing. It can also be longer than n.
    std::vector<std::string> wait_for(std::size_t n, std::chrono::milliseconds timeout = 5s) {
        std::unique_lock lock(mutex_);
        // The predicate is tested before sleeping, so events that came before the call count too,
        // and a spurious wake-up changes nothing.
        cv_.wait_for(lock, timeout, [&] { return events_.size() >= n; });
        return events_;
    }
    // A snapshot without waiting, for showing that nothing more has arrived.
    std::vector<std::string> events() {
        std::lock_guard lock(mutex_);
        return events_;
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    std::vector<std::string> events_;
};

constexpr char connected[] = R"(live://status {"connected":true,"reason":null})";

struct LiveHarness : testing::Harness {
    LiveHarness() {
        // Starts from the default timings and shortens just the backoff, to 20 ms at first and 80
        // ms at most, so that several attempts fit easily into the five seconds wait_for allows.
        client::ws::Timings t;
        t.backoff_first = 20ms;
        t.backoff_max = 80ms;
        // Must be in place before live_connect for the first stream to run with it. The object is
        // shared as const, so other timings mean a new object, not an edit of this one.
        state->live->timings = std::make_shared<const client::ws::Timings>(t);
    }
    // A derived destructor runs before the base members are destroyed, so the relay is stopped
    // while the state it belongs to still exists.
    ~LiveHarness() { stop_live(*state->live); }

    // Sends one command through the dispatcher and blocks until it is answered. The reply is
    // shared because the answer may come after invoke_handler has returned. A command the
    // dispatcher does not take becomes a failed outcome at once, as no answer would ever arrive to
    // wait for.
    Outcome call(const std::string& name, json args = json::object()) {
        auto reply = std::make_shared<WaitableReply>();
        if (!invoke_handler(Call{name, std::move(args), false, reply}, *page, state, links)) return {false, "not handled"};
        return reply->wait();
    }
    // Stores the server record and the token separately, one in the settings and one among the
    // secrets, as a real pairing would leave them. The locale "de" is there so that a test can
    // show it survives when the pairing is removed. A failed ASSERT returns from this helper only,
    // not from the test.
    void pair_with(std::string host, std::uint16_t port, std::string pin, std::string token = "token") {
        ASSERT_TRUE(state->store->save_settings(Settings{VpsRecord{host, 22, port, "", pin, ""}, "de"}));
        ASSERT_TRUE(state->store->set_secret(daemon_pairing_token, token));
    }
    void pair_with(const test::WsStandIn& daemon) { pair_with(daemon.host(), daemon.port(), daemon.pin()); }

    // A stream's forwarder may emit a little after its stream ends, so the page outlives the
    // test on purpose.
    RecordingApp* page = new RecordingApp;
};

TEST(LiveCommands, RefusalsBeforeAnyStream) {
    LiveHarness h;
    struct Case {
        std::string command;
        json args;
        json reply;
    };
    // With no stream running, the first row gets past the interval check and fails on the missing
    // stream. The next two fail earlier, on the interval itself: "d" is refused although "D" is
    // accepted elsewhere, so intervals are case-sensitive, and a null connection counts as absent.
    // The last row fails because nothing is paired.
    const Case cases[] = {
        {"live_watch_chart", {{"symbol", "btcusdt"}, {"interval", "15"}},
         {{"code", "stream_not_connected"}, {"message", "поток данных не подключён"}}},
        {"live_watch_chart", {{"symbol", "b"}, {"interval", "d"}},
         {{"code", "timeframe_unknown"}, {"message", "неизвестный таймфрейм d"}, {"params", {{"interval", "d"}}}}},
        {"live_watch_chart", {{"symbol", "b"}, {"interval", "1h"}, {"connection", nullptr}},
         {{"code", "timeframe_unknown"}, {"message", "неизвестный таймфрейм 1h"}, {"params", {{"interval", "1h"}}}}},
        {"live_connect", json::object(), {{"code", "vps_not_connected"}}},
    };
    for (const auto& c : cases) {
        Outcome out = h.call(c.command, c.args);
        EXPECT_FALSE(out.ok) << c.command;
        // Just the keys listed in the row are compared, so the live_connect row checks its code
        // and leaves the message open.
        for (const auto& [k, v] : c.reply.items()) EXPECT_EQ(out.value[k], v) << c.command << " " << out.value;
    }
    EXPECT_FALSE(live_is_running(*h.state->live));
}

TEST(LiveRelay, EveryItemReachesThePageInOrderWithItsExactPayload) {
    test::WsStandIn daemon;
    LiveHarness h;
    h.pair_with(daemon);
    // Six texts and a close, sent as soon as the stream opens. The fourth text names "type" twice
    // and is dropped, which leaves five events; with the connected status before them and the
    // disconnected one after, the page gets seven.
    daemon.on_open({
        WsAction::text(R"({"type":"kline","symbol":"BTCUSDT","interval":"15","candle":{"start_ts_ms":60000,"open":1.5,"high":1.6,"low":1.4,"close":1.55,"volume":10,"turnover":15.5},"confirm":false})"),
        WsAction::text(R"({"stage":"s","progress":5,"type":"job","id":9,"status":"running"})"),
        WsAction::text(R"({"type":"ticker","symbol":"BTCUSDT"})"),
        WsAction::text(R"({"type":"ticker","symbol":"X","last_price":1,"type":"ticker"})"),  // dropped
        WsAction::text(R"({"type":"market","connected":true})"),
        WsAction::text(R"({"type":"backfilled","symbol":"BTCUSDT","interval":"D"})"),
        WsAction::close(),
    });
    ASSERT_TRUE(h.call("live_connect").ok);
    auto events = h.page->wait_for(7);
    ASSERT_GE(events.size(), 7u);
    // Payloads are written anew from the parsed record, not passed through. The volume 10 becomes
    // 10.0, the job's keys move from stage-first to type-first, and the ticker's absent prices
    // appear as null.
    const std::vector<std::string> expected = {
        connected,
        R"(live://kline {"type":"kline","symbol":"BTCUSDT","interval":"15","candle":{"start_ts_ms":60000,"open":1.5,"high":1.6,"low":1.4,"close":1.55,"volume":10.0,"turnover":15.5},"confirm":false})",
        R"(live://job {"type":"job","id":9,"status":"running","progress":5.0,"stage":"s"})",
        R"(live://ticker {"type":"ticker","symbol":"BTCUSDT","last_price":null,"price_24h_pcnt":null})",
        R"(live://market {"type":"market","connected":true})",
        R"(live://backfilled {"type":"backfilled","symbol":"BTCUSDT","interval":"D"})",
        R"(live://status {"connected":false,"reason":"сервер закрыл соединение"})",
    };
    // wait_for may return more than it was asked for, so the comparison is limited to the first
    // seven.
    EXPECT_EQ(std::vector<std::string>(events.begin(), events.begin() + 7), expected);
    EXPECT_EQ(daemon.upgrades().at(0).authorization, "Bearer token");
}

TEST(LiveRelay, WatchChartIsQueuedAndSentUpperCasedWithoutAConnection) {
    test::WsStandIn daemon;
    LiveHarness h;
    h.pair_with(daemon);
    ASSERT_TRUE(h.call("live_connect").ok);
    // Queued at once, also before the stream is up.
    Outcome out = h.call("live_watch_chart", {{"symbol", "ethusdt"}, {"interval", "15"}});
    EXPECT_TRUE(out.ok) << out.value;
    EXPECT_EQ(out.value, nullptr);
    ASSERT_TRUE(daemon.wait_for_frames(1));
    // The symbol is upper-cased, and without a connection argument the key is left out of the
    // frame altogether. The second frame below shows it being sent as a number.
    EXPECT_EQ(daemon.received().at(0).data, R"({"op":"watch_chart","symbol":"ETHUSDT","interval":"15"})");
    ASSERT_TRUE(h.call("live_watch_chart", {{"symbol", "b"}, {"interval", "D"}, {"connection", 4}}).ok);
    ASSERT_TRUE(daemon.wait_for_frames(2));
    EXPECT_EQ(daemon.received().at(1).data, R"({"op":"watch_chart","symbol":"B","interval":"D","connection":4})");
}

TEST(LiveRelay, ConnectingAgainReplacesTheStreamWithoutADisconnectedStatus) {
    test::WsStandIn daemon;
    LiveHarness h;
    h.pair_with(daemon);
    ASSERT_TRUE(h.call("live_connect").ok);
    // Makes sure the first stream is up, so that the second live_connect replaces an open stream
    // and not one still connecting.
    h.page->wait_for(1);
    ASSERT_TRUE(h.call("live_connect").ok);
    ASSERT_TRUE(daemon.wait_for_upgrades(2));
    auto events = h.page->wait_for(2);
    // The whole list is compared, so a disconnected status from the replaced stream would show up
    // as an extra entry.
    EXPECT_EQ(events, (std::vector<std::string>{connected, connected}));
    // Only the new stream is left: a frame reaches the page once.
    daemon.send(WsAction::text(R"({"type":"market","connected":false})"));
    events = h.page->wait_for(3);
    // wait_for returns on the third event, so a duplicate from a surviving old stream could still
    // be on its way. The pause gives it time to arrive before the count.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(h.page->events().size(), 3u);
}

TEST(LiveRelay, AnUnreachableDaemonIsReportedAttemptByAttempt) {
    LiveHarness h;
    h.pair_with("127.0.0.1", test::refused_port(), std::string(64, 'a'));
    ASSERT_TRUE(h.call("live_connect").ok);
    auto events = h.page->wait_for(3);
    ASSERT_GE(events.size(), 3u);
    // rfind with position 0 is a prefix test. The text after "connect: " is left open because it
    // depends on the system. Each failed attempt emits its own status, so three events mean the
    // relay has retried at least twice.
    for (const auto& e : events) EXPECT_EQ(e.rfind(R"(live://status {"connected":false,"reason":"connect: )", 0), 0u) << e;
}

TEST(PairingForgetHere, RefusedWhileTheMaintenanceKeyIsHereThenStopsTheRelay) {
    test::WsStandIn daemon;
    LiveHarness h;
    h.pair_with(daemon);
    ASSERT_TRUE(h.state->store->set_secret(vps_maintenance_ssh_key, ""));
    ASSERT_TRUE(h.call("live_connect").ok);
    Outcome refused = h.call("pairing_forget_here");
    EXPECT_EQ(refused.value, json({{"code", "maintenance_key_here"},
                                   {"message", "на этом устройстве ключ обслуживания сервера — отключайте сервер в "
                                               "Настройки → Сброс"}}));
    EXPECT_TRUE(h.call("live_watch_chart", {{"symbol", "a"}, {"interval", "1"}}).ok);  // still running

    ASSERT_TRUE(h.state->store->delete_secret(vps_maintenance_ssh_key));
    Outcome out = h.call("pairing_forget_here");
    EXPECT_TRUE(out.ok) << out.value;
    // Forgetting removes the server record and the pairing token but keeps the rest of the
    // settings, here the locale. The stopped relay shows in live_watch_chart failing as it does
    // before any connection.
    EXPECT_FALSE(h.state->store->load_settings().vps);
    EXPECT_EQ(h.state->store->load_settings().cabinet_locale, "de");
    EXPECT_EQ(h.credentials->entries.count(std::string(daemon_pairing_token)), 0u);
    EXPECT_EQ(h.call("live_watch_chart", {{"symbol", "a"}, {"interval", "1"}}).value["code"], "stream_not_connected");
    // Unpaired already: still fine.
    EXPECT_TRUE(h.call("pairing_forget_here").ok);
}

TEST(PairingApply, StoresTheCodeAndRestartsOnlyARunningRelay) {
    test::WsStandIn first, second;
    LiveHarness h;
    Outcome bad = h.call("pairing_apply", {{"code", "zorvan1:???"}});
    EXPECT_EQ(bad.value["code"], "pairing_code_invalid");
    EXPECT_EQ(bad.value["params"]["detail"], bad.value["message"]);
    EXPECT_FALSE(h.state->store->load_settings().vps);
    // No write at all: the code is decoded before anything is stored, so a bad one cannot leave
    // half a pairing behind.
    EXPECT_EQ(h.credentials->writes, 0);

    // Not running: stored, nothing started; the pin is kept as given.
    std::string upper_pin = first.pin();
    // toupper is undefined for negative values, hence the cast through unsigned char.
    for (auto& c : upper_pin) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    Outcome out = h.call("pairing_apply", {{"code", encode_pairing_code(Pairing{first.host(), first.port(), upper_pin, "token"})}});
    ASSERT_TRUE(out.ok) << out.value;
    auto vps = h.state->store->load_settings().vps;
    ASSERT_TRUE(vps);
    // The whole record is compared, so the fields a pairing code does not carry must take these
    // defaults, and the pin must keep its upper case.
    EXPECT_EQ(*vps, (VpsRecord{first.host(), 22, first.port(), "", upper_pin, ""}));
    EXPECT_FALSE(live_is_running(*h.state->live));

    // Running: the relay moves to the new server.
    ASSERT_TRUE(h.call("live_connect").ok);
    ASSERT_TRUE(first.wait_for_upgrades(1));
    // Unlike forgetting, applying a code is allowed while this key is present. The checks below
    // show that the key stays untouched and goes on blocking pairing_forget_here.
    ASSERT_TRUE(h.state->store->set_secret(vps_maintenance_ssh_key, "key"));
    out = h.call("pairing_apply", {{"code", encode_pairing_code(Pairing{second.host(), second.port(), second.pin(), "token"})}});
    ASSERT_TRUE(out.ok) << out.value;
    ASSERT_TRUE(second.wait_for_upgrades(1));
    EXPECT_EQ(h.credentials->entries.at(std::string(vps_maintenance_ssh_key)), "key");
    EXPECT_EQ(h.call("pairing_forget_here").value["code"], "maintenance_key_here");
}

// The token request and the check, answered by what the daemon has taken.
struct TokenDaemon {
    // missing and refuse answer before the token is taken. The other three take it first and
    // differ only in what the client hears: a normal reply, a dropped connection or an empty body.
    enum class First { take, missing, lose_after_taking, refuse, empty_body_after_taking };
    // The handler captures this, so the object has to stay where it was constructed.
    explicit TokenDaemon(First first)
        : daemon(test::StandInOptions{.handler = [this, first](const test::LoggedRequest& r) {
              return answer(first, r);
          }}) {}

    std::optional<test::StandInReply> answer(First first, const test::LoggedRequest& r) {
        if (r.path() == "/v1/pairing/token") {
            switch (first) {
                case First::missing: return test::StandInReply{.status = 404, .body = R"({"code":"ok","message":"x"})"};
                case First::refuse: return test::StandInReply{.status = 401, .body = "{}"};
                default: break;
            }
            // The switch happens here. From now on /v1/info accepts only the new token, whichever
            // answer follows, so a client left without a usable answer can find out by asking with
            // it.
            taken = json::parse(r.body)["token"];
            if (first == First::lose_after_taking) return test::StandInReply{.close_without_answer = true};
            if (first == First::empty_body_after_taking) return test::StandInReply{.status = 200, .body = ""};
            return test::StandInReply{.body = "{}"};
        }
        if (r.path() == "/v1/info") {
            if (r.header("authorization") != "Bearer " + taken) return test::StandInReply{.status = 401, .body = "{}"};
            return test::StandInReply{.body = R"({"service":"d","version":"1","protocol_version":57})"};
        }
        return std::nullopt;
    }

    // Declared before the daemon, so it is initialised before a request can reach the handler and
    // destroyed after the daemon has gone.
    std::string taken = "old";
    test::DaemonStandIn daemon;
};

TEST(DaemonReplaceAccessToken, EachWayTheTokenRequestCanEnd) {
    using First = TokenDaemon::First;
    struct Case {
        const char* name;
        First first;
        std::string code;  // empty: success
    };
    const Case cases[] = {
        {"taken", First::take, ""},
        {"connection lost after the switch", First::lose_after_taking, ""},
        {"empty 2xx body after the switch", First::empty_body_after_taking, ""},
        {"endpoint missing", First::missing, "daemon_feature_missing"},
        {"refused, not switched", First::refuse, "unauthorized"},
    };
    for (const auto& c : cases) {
        TokenDaemon d(c.first);
        LiveHarness h;
        h.pair_with(d.daemon.host(), d.daemon.port(), d.daemon.pin(), "old");
        Outcome out = h.call("daemon_replace_access_token");
        const std::string stored = h.credentials->entries.at(std::string(daemon_pairing_token));
        // An empty code means the daemon switched, so the stored token must be the one it took,
        // even where the answer was lost. In the other cases the old token must still be stored,
        // as the daemon still expects it.
        if (c.code.empty()) {
            EXPECT_TRUE(out.ok) << c.name << " " << out.value;
            EXPECT_EQ(stored, d.taken) << c.name;
            EXPECT_EQ(stored.size(), 64u);
            EXPECT_EQ(stored.find_first_not_of("0123456789abcdef"), std::string::npos) << stored;
        } else {
            EXPECT_EQ(out.value["code"], c.code) << c.name << " " << out.value;
            EXPECT_EQ(stored, "old") << c.name;
        }
        if (c.first == First::missing) {
            EXPECT_EQ(out.value, json({{"code", "daemon_feature_missing"},
                                       {"message", "сервер работает на более старой сборке — обновите его"}}));
        }
        const auto sent = d.daemon.requests();
        ASSERT_FALSE(sent.empty());
        // The request that changes the token is itself authorised with the old one, the only token
        // the daemon knows at that point.
        EXPECT_EQ(sent[0].header("authorization"), "Bearer old") << c.name;
    }
}

TEST(DaemonReplaceAccessToken, ATokenThatCannotBeStoredStillWorksForTheSession) {
    TokenDaemon d(TokenDaemon::First::take);
    LiveHarness h;
    h.pair_with(d.daemon.host(), d.daemon.port(), d.daemon.pin(), "old");
    // Set after pair_with, which has to write the old token itself.
    h.credentials->fail_write = true;
    Outcome out = h.call("daemon_replace_access_token");
    EXPECT_FALSE(out.ok);
    EXPECT_NE(out.value["message"].get<std::string>().find("до закрытия программы"), std::string::npos) << out.value;
    EXPECT_EQ(h.credentials->entries.at(std::string(daemon_pairing_token)), "old");
    // Later daemon commands of this session use the token the daemon now wants.
    Outcome info = h.call("daemon_cache_stats");
    // Both checks are needed. Had the daemon never switched, taken would still be "old" and the
    // second check would pass with the old token.
    EXPECT_NE(d.daemon.requests().back().header("authorization"), "Bearer old");
    EXPECT_EQ(d.daemon.requests().back().header("authorization"), "Bearer " + d.taken);
}

TEST(DaemonReplaceAccessToken, RestartsARunningRelayWithTheNewToken) {
    TokenDaemon d(TokenDaemon::First::take);
    test::WsStandIn ws({.token = "unused"});
    LiveHarness h;
    h.pair_with(d.daemon.host(), d.daemon.port(), d.daemon.pin(), "old");
    // The relay runs (towards the daemon stand-in's port, which answers no upgrade).
    ASSERT_TRUE(h.call("live_connect").ok);
    ASSERT_TRUE(h.call("daemon_replace_access_token").ok);
    EXPECT_TRUE(live_is_running(*h.state->live));
    const auto sent = d.daemon.requests();
    bool upgrade_with_new = false;
    for (const auto& r : sent) upgrade_with_new |= r.path() == "/v1/ws" && r.header("authorization") == "Bearer " + d.taken;
    // The restarted relay connects in its own time, so the log is polled up to 100 times at 20 ms,
    // about two seconds. The |= keeps a hit once it has been seen.
    for (int i = 0; i < 100 && !upgrade_with_new; ++i) {
        std::this_thread::sleep_for(20ms);
        for (const auto& r : d.daemon.requests()) upgrade_with_new |= r.path() == "/v1/ws" && r.header("authorization") == "Bearer " + d.taken;
    }
    EXPECT_TRUE(upgrade_with_new);
}

TEST(NewAccessToken, SixtyFourLowerCaseHexDigitsAndNeverTheSameTwice) {
    const std::string a = commands::new_access_token(), b = commands::new_access_token();
    // 64 hex digits stand for 32 bytes.
    EXPECT_EQ(a.size(), 64u);
    EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_NE(a, b);
}

TEST(DispatchScriptText, KeepsThePayloadsMemberOrderAndEscapesLineSeparators) {
    // The bytes E2 80 A8 are U+2028, which JSON allows raw but older JavaScript treats as a line
    // end inside a string literal. The space after \xA8 belongs to the test: without it the b
    // would be read as another hex digit of the escape.
    std::string script = dispatch_script_text(3, "live://job", 9, "{\"type\":\"job\",\"stage\":\"a\xE2\x80\xA8 b\"}");
    // The payload is pasted in as text, so type stays ahead of stage, where a sorted JSON object
    // would swap them. The leading && makes the script do nothing on a page that has no such
    // object.
    EXPECT_EQ(script, "window.__ZORVAN_IPC__ && window.__ZORVAN_IPC__.dispatch(3, "
                      "{\"event\":\"live://job\",\"id\":9,\"payload\":{\"type\":\"job\",\"stage\":\"a\\u2028 b\"}})");
}

}  // namespace
}  // namespace zorvan::app
