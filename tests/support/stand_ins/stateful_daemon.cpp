/*
 * Serves a working imitation of the trading daemon on one TLS port, with JSON routes over HTTPS
 * and a WebSocket event stream. The accept loop gives each connection a session coroutine, which
 * logs the request, checks the token and then either calls route() or turns the connection into a
 * stream. A separate tick loop moves running jobs through their stages and puts their events in
 * the streams' outboxes. Routes, ticks and streams run on two threads and meet in the state of
 * Impl, under one mutex that must not be held across a co_await. Prices, candles and backtests
 * come from the shared market walk, so the answers agree with one another.
 */
#include "tests/support/stand_ins/stateful_daemon.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/websocket/rfc6455.hpp>

#include <openssl/pem.h>
#include <openssl/sha.h>
#include <openssl/x509.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <deque>
#include <fstream>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include <nlohmann/json.hpp>

#include "client/daemon_client.h"
#include "engine/grid.h"
#include "records/analysis/calc.h"
#include "records/analysis/report_status.h"
#include "records/coin_config.h"
#include "records/daemon/archive.h"
#include "records/daemon/balance.h"
#include "records/daemon/coins_response.h"
#include "records/daemon/connections.h"
#include "records/daemon/daemon_info.h"
#include "records/daemon/diagnostics.h"
#include "records/daemon/exchange_keys.h"
#include "records/daemon/instruments.h"
#include "records/daemon/jobs.h"
#include "records/daemon/market_data.h"
#include "records/daemon/sweep_page.h"
#include "records/daemon/system_status.h"
#include "records/daemon/trades.h"
#include "records/daemon/ws_messages.h"
#include "records/errors/error_body.h"
#include "records/json/json.h"
#include "records/requests/job_requests.h"
#include "tests/support/stand_ins/backtest_model.h"
#include "tests/support/stand_ins/endpoint_table.h"
#include "tests/support/stand_ins/market_walk.h"
#include "tests/support/stand_ins/sweep_rows.h"
#include "tests/support/tls_server_steps.h"
#include "tests/support/ws_server_steps.h"

namespace zorvan::test {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace json = records::json;
using tcp = asio::ip::tcp;

namespace {

// Makes co_await return the error code as a value instead of throwing, so that a cancelled timer
// or a closed acceptor is handled by a plain check in the loop that waits on it.
constexpr auto tuple_awaitable = asio::as_tuple(asio::use_awaitable);
using ws_server_steps::Ws;

std::int64_t now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// The enum's numeric value is the index, so the table must keep the order of records::Timeframe
// and grow with it. Index 4, for example, gives 30 minutes, which is 1,800,000 ms.
std::int64_t interval_ms(records::Timeframe tf) {
  static constexpr std::int64_t minutes[] = {1, 3, 5, 15, 30, 60, 120, 240, 1440};
  return minutes[static_cast<std::size_t>(tf)] * 60'000;
}

// A missing parameter and an empty one both come back as an empty string, and the callers treat
// that as "not given".
std::string query_value(std::string_view target, std::string_view key) {
  return percent_decoded(target_query_param(target, key).value_or(""));
}

std::string decode_segment(const std::string& s) { return percent_decoded(s); }

records::WireKline candle_at(const std::string& symbol, records::Timeframe tf, std::int64_t start, std::int64_t until) {
  return market::candle(symbol, interval_ms(tf), start, until);
}

struct Reply {
  unsigned status = 200;
  std::string body;
};

Reply error_reply(unsigned status, records::ErrorCode code, std::string message) {
  return Reply{status, records::write_error_body(records::error_body_new(code, std::move(message)))};
}

}  // namespace

double StatefulDaemon::price_at(const std::string& symbol, std::int64_t ms) { return market::price_at(symbol, ms); }

// The pin is the SHA-256 of the certificate's public key structure, not of the whole certificate,
// so a certificate issued again for the same key keeps its pin. Text that holds no readable
// certificate gives an empty pin.
std::string pem_certificate_pin(const std::string& cert_pem) {
  BIO* bio = BIO_new_mem_buf(cert_pem.data(), static_cast<int>(cert_pem.size()));
  X509* x = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
  BIO_free(bio);
  if (!x) return {};
  unsigned char* der = nullptr;
  // With a null output pointer OpenSSL allocates the buffer itself, which is why it is released
  // with OPENSSL_free. The public key structure still belongs to the certificate, so the
  // certificate is freed after this call and the structure is not freed separately.
  int len = i2d_X509_PUBKEY(X509_get_X509_PUBKEY(x), &der);
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(der, static_cast<std::size_t>(len), digest);
  OPENSSL_free(der);
  X509_free(x);
  static const char* hex = "0123456789abcdef";
  std::string out;
  // Two lowercase digits per byte, high half first: the byte 0xA7 becomes "a7", and the 32 bytes
  // of the digest give 64 characters.
  for (unsigned char b : digest) {
    out += hex[b >> 4];
    out += hex[b & 15];
  }
  return out;
}

// The daemon behind the public class. The loops and sessions hold it by shared pointer, so it must
// be created with make_shared before start() is called.
struct StatefulDaemon::Impl : std::enable_shared_from_this<Impl> {
  // A sweep: its rows are worked out apart from the requests once it starts, and handed out as
  // the stages pass, a quarter of them per tick, as a daemon that computes them would.
  struct Job {
    // What clients are shown of the job, in lists and in events. The fields below it are the
    // working state that advance() reads to bring the view forward.
    records::JobView view;
    // Chooses which of the two row vectors is in use, and which rows route may read the job.
    bool kestravel = false;
    // A calculation: measured apart from the requests, like a sweep's rows; its result once done.
    bool is_calc = false;
    // Set for a calculation alone; advance() moves its value into `calc` once it is ready.
    std::shared_future<records::CalcJobResult> pending_calc;
    std::optional<records::CalcJobResult> calc;
    // Loading its history takes a whole tick, however close to the next one the job came, and
    // lasts until the rows' backtests are done.
    bool loading = true;
    // The finished copy of the rows. Until it is ready `rows` holds the settings without their
    // results; advance() then replaces them. The Kestravel pair works the same way.
    std::shared_future<std::vector<records::SweepRowView>> pending_rows;
    std::shared_future<std::vector<records::KestravelRowView>> pending_kestravel_rows;
    std::vector<records::SweepRowView> rows;
    std::vector<records::KestravelRowView> kestravel_rows;
    std::vector<std::vector<records::TakeProfitStep>> target_sets;
    // How many rows, counted from the front, have been reached so far. It climbs from 0 to total()
    // and is handed to the row pages, so that a running sweep shows a growing part of its results.
    std::size_t computed = 0;
    // The combinations the request's axes hold. The rows kept may be fewer (a sample spread over
    // a large grid), but the progress counts what the user asked for, as the form showed it.
    std::uint64_t combinations = 0;
    bool holdout = false;
    // The period runs from from_ms to to_ms and its searched part ends at insample_to_ms; what
    // lies after that is the holdout. Without a holdout the search covers the period to its end.
    std::int64_t from_ms = 0, to_ms = 0, insample_to_ms = 0;
    std::size_t total() const { return kestravel ? kestravel_rows.size() : rows.size(); }
  };
  // One WebSocket connection. Its reader, its writer and the posted wake-ups run on the strand, so
  // `wake` and `done` need no lock, while the outbox and the charts are also reached from
  // elsewhere or read with shared state and are used under Impl::mutex.
  struct Stream {
    explicit Stream(asio::strand<asio::io_context::executor_type> s) : strand(s), wake(s) {}
    asio::strand<asio::io_context::executor_type> strand;
    asio::steady_timer wake;
    std::deque<std::string> outbox;  // guarded by Impl::mutex
    std::set<std::pair<std::string, records::Timeframe>> charts;
    bool done = false;
  };

  // The token in here is live state: the pairing_token route replaces it, and sessions compare
  // against it under the mutex.
  StatefulDaemonOptions options;
  std::string cert_pem, key_pem, pin;
  // Declared before the acceptor and the ticker, which are built on it and must be destroyed
  // before it.
  asio::io_context io;
  asio::ssl::context tls{asio::ssl::context::tls_server};
  tcp::acceptor acceptor{io};
  asio::steady_timer ticker{io};
  std::vector<std::thread> threads;
  std::uint16_t port = 0;

  // Guards the state below, apart from the two atomics. route() and the tick loop hold it while
  // they call helpers such as advance(), broadcast(), log_line() and live_frames(), so those
  // helpers must not lock it again: the mutex is not recursive. record() is the exception and
  // takes it by itself.
  mutable std::mutex mutex;
  std::vector<LoggedRequest> log;
  std::vector<std::string> commands;
  std::size_t streams_opened = 0;
  // Weak, so that a stream lives as long as its own coroutines and not as long as this list; the
  // tick loop sweeps out the expired ones.
  std::vector<std::weak_ptr<Stream>> streams;
  std::map<std::string, records::CoinStatusView> coins;
  std::vector<std::string> watchlist{"BTCUSDT", "ETHUSDT"};
  std::vector<records::ConnectionView> connections{primary_connection()};
  // The primary connection has id 1. The counter goes up and not back, so the id of a deleted
  // connection is not given to a later one.
  std::int64_t next_connection = 2;
  bool keys_configured = true;
  std::map<std::string, records::CacheSeries> cache = initial_cache();
  std::int64_t backtest_bytes = 180ll << 20;
  // Must stay above log_lines: members are initialised in the order they are declared, and the
  // first log lines are dated from this moment.
  std::int64_t started_ms = now_ms();
  // The daemon's own log lines, oldest first.
  std::vector<records::LogLineView> log_lines = first_log_lines(started_ms);
  // Ordered by id, which is the order of creation; the jobs route walks it backwards to list the
  // newest first.
  std::map<std::int64_t, Job> jobs;
  std::map<std::uint64_t, records::ReportRequest> reports;
  std::int64_t next_job = 1;
  std::uint64_t next_report = 1;
  // Atomic because the accessors of the public class read this and the size below without taking
  // the mutex.
  std::atomic<std::int64_t> report_answered_ms{0};
  std::atomic<std::size_t> report_answer_bytes{0};

  explicit Impl(StatefulDaemonOptions o) : options(std::move(o)) {
    // The certificate and the key fall back to the built-in test pair separately, so options that
    // name one of them should name the other too, or the two will not match.
    cert_pem = options.cert_pem.empty() ? test_cert(TestCert::key_a).cert_pem : options.cert_pem;
    key_pem = options.key_pem.empty() ? test_cert(TestCert::key_a).key_pem : options.key_pem;
    pin = pem_certificate_pin(cert_pem);
    tls.use_certificate_chain(asio::buffer(cert_pem));
    tls.use_private_key(asio::buffer(key_pem), asio::ssl::context::pem);
    // Port 0 asks the system for a free port, which is why `port` is read back from the listening
    // socket below rather than copied from the options.
    tcp::endpoint ep(asio::ip::make_address(options.bind), options.port);
    acceptor.open(ep.protocol());
    // Has to be set before bind(): it lets a daemon started again on a fixed port take it while
    // connections of the earlier run are still winding down.
    acceptor.set_option(tcp::acceptor::reuse_address(true));
    acceptor.bind(ep);
    acceptor.listen();
    port = acceptor.local_endpoint().port();
  }

  // Kept apart from the constructor because shared_from_this() works only once a shared pointer
  // owns the object. Both loops are queued before the threads start: io.run() returns at once when
  // it finds no work, and the threads would end there.
  void start() {
    asio::co_spawn(io, accept_loop(shared_from_this()), asio::detached);
    asio::co_spawn(io, tick_loop(shared_from_this()), asio::detached);
    // Two threads, so that a long request on one connection leaves the other thread free for the
    // rest; it is also why state shared between connections needs the mutex.
    for (int i = 0; i < 2; ++i) threads.emplace_back([this] { io.run(); });
  }

  // Handlers that are already running finish, the waiting ones are left, and both threads return
  // from run(). The joins make sure that no thread still uses this object afterwards, so this must
  // not be called from one of those threads.
  void stop() {
    io.stop();
    for (auto& t : threads) {
      if (t.joinable()) t.join();
    }
  }

  // Takes the mutex itself, so a session calls it before route() and outside its own locked
  // sections.
  void record(const LoggedRequest& entry) {
    std::lock_guard lock(mutex);
    log.push_back(entry);
    if (options.request_log) {
      // The file gets whether the request carried the current token, not the token. It is opened
      // and closed for one line at a time, so another process can follow it while the daemon runs.
      nlohmann::json line{{"method", entry.method},
                          {"target", entry.target},
                          {"user_agent", entry.header("user-agent")},
                          {"authorized", entry.header("authorization") == "Bearer " + options.token}};
      std::ofstream(*options.request_log, std::ios::app) << line.dump() << '\n';
    }
  }

  // ---- the HTTPS routes

  records::CoinsResponse coins_response() const {
    records::CoinsResponse r;
    for (const auto& [symbol, coin] : coins) r.coins.push_back(coin);
    return r;
  }

  // Static, as it is called while the members are still being initialised. The lines are spread
  // over the first 900 ms after `at`, so they are in order of time from the start.
  static std::vector<records::LogLineView> first_log_lines(std::int64_t at) {
    return {{at, "INFO", "zivuzav", "zivuzav 1.6.1 listening on :8443"},
            {at + 40, "INFO", "zivuzav::market", "market stream connected: bybit demo"},
            {at + 900, "WARN", "zivuzav::market", "market stream reconnected after 1.2 s without data"}};
  }

  // The caller holds the mutex. Lines go to the back, which keeps the list oldest first, as the
  // logs route expects when it reads it from the end.
  void log_line(std::string level, std::string target, std::string message) {
    log_lines.push_back(records::LogLineView{now_ms(), std::move(level), std::move(target), std::move(message)});
  }

  static std::map<std::string, records::CacheSeries> initial_cache() {
    std::map<std::string, records::CacheSeries> out;
    // Dividing and multiplying back drops the seconds, so that the series ends on a whole minute.
    // 259,200 one-minute rows are 180 days, and the start is set back by just that span.
    const std::int64_t now = now_ms() / 60'000 * 60'000;
    for (const char* s : {"BTCUSDT", "ETHUSDT", "SOLUSDT"}) {
      out[s] = records::CacheSeries{s, records::Timeframe::M1, 259'200, now - 259'200LL * 60'000, now};
    }
    return out;
  }

  records::CacheStats cache_stats() const {
    records::CacheStats st;
    for (const auto& [symbol, series] : cache) {
      st.series.push_back(series);
      st.total_rows += series.rows;
    }
    // The size follows the rows, at 48 bytes each on top of 1 MiB. The three initial series hold
    // 777,600 rows and give 38,373,376 bytes; with the cache cleared 1,048,576 remain, so a client
    // sees the figure fall.
    st.db_bytes = st.total_rows * 48 + (1 << 20);
    st.backtest_bytes = backtest_bytes;
    return st;
  }

  records::ExchangeKeysStatus keys_status() const {
    records::ExchangeKeysStatus s;
    // The masked key is filled in only while keys are configured; the mode, the exchange and the
    // binding are reported either way.
    s.configured = keys_configured;
    if (keys_configured) s.api_key_masked = "Xk3e****9QwA";
    s.mode = "demo";
    s.exchange = records::ExchangeId::Bybit;
    s.key_ip_bound = true;
    return s;
  }

  // What a current daemon reports of its server.
  records::SystemInfo system_info() const {
    records::SystemInfo i;
    // The shifted number has to be 64 bits wide: 80 << 30 does not fit in an int.
    i.disk_total_bytes = std::uint64_t{80} << 30;
    i.disk_free_bytes = std::uint64_t{40} << 30;
    i.db_bytes = static_cast<std::uint64_t>(cache_stats().db_bytes);
    i.backtest_bytes = static_cast<std::uint64_t>(backtest_bytes);
    i.logs_bytes = std::uint64_t{24} << 20;
    i.mem_total_bytes = std::uint64_t{4} << 30;
    i.mem_available_bytes = std::uint64_t{2600} << 20;
    i.cpu_cores = 2;
    // Time in minutes drives a sine, so the one-minute load drifts between 0.15 and 0.55 over a
    // little more than six minutes. A client that refreshes sees a changing figure.
    const double t = static_cast<double>(now_ms()) / 60'000.0;
    i.load_avg = records::LoadAvg{0.35 + 0.2 * std::sin(t), 0.3, 0.25};
    // The stand-in's server came up with its daemon: it was installed, or started, just then.
    i.boot_ms = started_ms;
    i.daemon_started_ms = started_ms;
    i.market_connected = true;
    i.exchange_ping_ms = 38;
    for (const auto& c : connections) i.connections.push_back(records::ConnectionLink{c.id, true, 38});
    return i;
  }

  static records::ConnectionView primary_connection() {
    records::ConnectionView c;
    c.id = 1;
    c.exchange = records::ExchangeId::Bybit;
    c.mode = "demo";
    c.account = "100200300";
    c.label = "Demo";
    c.primary = true;
    c.quote_asset = "USDT";
    return c;
  }

  // ---- sweeps

  // The most combinations a sweep may hold; a larger one is refused before it starts.
  static constexpr std::uint64_t kZorvanCombinationLimit = 500'000'000;
  static constexpr std::uint64_t kKestravelCombinationLimit = 5'000'000;

  // The count and the limit also travel as separate parameters beside the English message, so that
  // a client can word the refusal in its own language.
  static Reply too_many(std::uint64_t count, std::uint64_t max) {
    auto body = records::error_body_new(records::ErrorCode::GridTooMany,
                                        std::to_string(count) + " combinations, over the limit of " + std::to_string(max));
    body.params["count"] = count;
    body.params["max"] = max;
    return Reply{400, records::write_error_body(body)};
  }

  // The exchange's rules for a symbol's order sizes and its maintenance margin, as sweeps and
  // reports use them.
  static records::LotRules lot_rules(const std::string& symbol) { return backtest::lot_rules(symbol); }
  static records::MmrTable mmr_table() { return backtest::mmr_table(); }

  // The daemon's own words for each stage; the interface shows its own text for the code.
  static void set_stage(Job& job, const std::string& code, double progress) {
    // The lookup below uses at(), which throws for a code that is not listed here, so a new stage
    // needs its words in this table first.
    static const std::map<std::string, std::string> words{
        {"starting", "Запуск"},
        {"loading_history", "Загрузка истории свечей"},
        {"sweeping", "Перебор комбинаций"},
        {"holdout_check", "Проверка лучших на свежей истории"},
        {"measuring_cycles", "Замер циклов"},
        {"placing_grid", "Расстановка сетки"},
        {"cancelled", "Отменено"},
    };
    job.view.stage_code = code;
    job.view.stage = words.at(code);
    job.view.progress = progress;
    json::Params params;
    // A calculation has no combinations to count, so its stage carries an empty set of parameters.
    if (job.is_calc) {
      job.view.stage_params = std::move(params);
      return;
    }
    // The parameters are copied from the job, so its period and its combinations must be filled in
    // before the first call.
    const std::size_t kept = job.total();
    params["total"] = job.combinations;
    params["insample_to_ms"] = job.insample_to_ms;
    params["data_from_ms"] = job.from_ms;
    if (code == "sweeping") {
      // Scales the share of kept rows up to the combinations asked for. With 1,000,000
      // combinations, 200 rows kept and 50 of them computed, the stage shows 250,000 done; when
      // the last row is reached it shows the full million.
      params["done"] = kept == 0 ? std::uint64_t{0}
                                 : static_cast<std::uint64_t>(static_cast<long double>(job.combinations) *
                                                              static_cast<long double>(job.computed) /
                                                              static_cast<long double>(kept));
    }
    job.view.stage_params = std::move(params);
  }

  // One tick of a running sweep: history loaded, then a quarter of the combinations a tick,
  // the holdout check of the best rows when there is a holdout, and done.
  void advance(Job& job) {
    // The caller holds the mutex, so the futures are polled with a zero wait and not waited for. A
    // job sets one of the three at most, and an unset one counts as ready.
    if (job.loading) {
      auto ready = [](const auto& f) { return !f.valid() || f.wait_for(std::chrono::seconds(0)) == std::future_status::ready; };
      if (!ready(job.pending_rows) || !ready(job.pending_kestravel_rows) || !ready(job.pending_calc)) return;
      if (job.pending_rows.valid()) job.rows = job.pending_rows.get();
      if (job.pending_kestravel_rows.valid()) job.kestravel_rows = job.pending_kestravel_rows.get();
      if (job.pending_calc.valid()) job.calc = job.pending_calc.get();
      // The results are copied out by now, and dropping the futures frees the second copy they
      // hold. Their tasks have ended, so letting go of them does not block.
      job.pending_rows = {};
      job.pending_kestravel_rows = {};
      job.pending_calc = {};
      job.loading = false;
      // Leaves the stage at loading_history for this tick, so the next stage begins on the
      // following one, even when the results were ready at once.
      return;
    }
    if (job.is_calc) {
      // A calculation: the history, the cycles measured on it, the grid placed.
      if (job.view.stage_code == "loading_history") {
        // The stage code doubles as the state of the calculation: one tick takes it from
        // loading_history to 40 %, the next to 80 %, and the one after that to done.
        set_stage(job, "measuring_cycles", 40);
      } else if (job.view.stage_code == "measuring_cycles") {
        set_stage(job, "placing_grid", 80);
      } else {
        job.view.status = "done";
        job.view.progress = 100;
        job.view.stage = "Готово";
        // "Done" is a status and not a stage, so the code and its parameters are cleared and only
        // the words stay.
        job.view.stage_code.reset();
        job.view.stage_params.reset();
        job.view.finished_ms = now_ms();
        job.view.from_ms = job.from_ms;
        job.view.to_ms = job.to_ms;
      }
      return;
    }
    const std::size_t total = job.total();
    if (job.computed < total) {
      // A quarter rounded up, so that four ticks at most reach the end: 10 rows go 3, 6, 9, 10.
      // The minimum with the total stops the last step from running past it.
      job.computed = std::min(total, job.computed + std::max<std::size_t>(1, (total + 3) / 4));
      // The last stage ends at 100 %: the search itself when there is no holdout to check.
      const double span = job.holdout ? 85 : 95;
      // With a holdout the search runs from 5 % to 90 % and leaves the rest to the check: 3 rows
      // of 10 show 30.5 %. Without one it ends at 100 %.
      set_stage(job, "sweeping", 5 + span * static_cast<double>(job.computed) / static_cast<double>(total));
      return;
    }
    // The stage code remembers that the check has been shown, so the tick after it falls through
    // to the end of the job.
    if (job.holdout && job.view.stage_code != "holdout_check") {
      // The holdout is checked within this one tick: the stage shows its end.
      set_stage(job, "holdout_check", 100);
      return;
    }
    auto& v = job.view;
    v.status = "done";
    v.progress = 100;
    v.stage = "Готово";
    v.stage_code.reset();
    v.stage_params.reset();
    v.finished_ms = now_ms();
    // The number of rows kept, which for a sampled grid is smaller than the number of combinations
    // in the stage parameters.
    v.rows = static_cast<std::int64_t>(total);
    log_line("INFO", "zivuzav::jobs", "job " + std::to_string(v.id) + ": done, " + std::to_string(total) + " rows");
    v.from_ms = job.from_ms;
    v.to_ms = job.to_ms;
    v.insample_to_ms = job.insample_to_ms;
    v.data_from_ms = job.from_ms;
    // Generic, as the two strategies have different row types. It reads through the iterator
    // without a check and relies on the start route refusing a sweep with no rows. The holdout
    // figure is the one of that same best row, not the best holdout of the sweep; the first row
    // wins a tie.
    auto best = [&](const auto& rows) {
      const auto it = std::max_element(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
        return a.total_return_pct < b.total_return_pct;
      });
      v.best_return_pct = it->total_return_pct;
      v.best_oos_return_pct = it->oos_return_pct;
    };
    if (job.kestravel) {
      best(job.kestravel_rows);
    } else {
      best(job.rows);
    }
  }

  // Answers one authorised request. The name comes from the endpoint table and the chain of ifs
  // below picks its handler. The mutex is held from the lookup of the path to the reply, so a
  // request sees and changes the state as one step, with no tick or other request in between.
  Reply route(const LoggedRequest& req) {
    const auto name = match_daemon_endpoint(req.method, req.target);
    if (!name) return error_reply(404, records::ErrorCode::Internal, "no such endpoint");
    const auto seg = path_segments(req.target);
    std::lock_guard lock(mutex);
    // One moment for the whole request, so that its prices, candles and dates agree.
    const std::int64_t now = now_ms();
    const std::string& n = *name;
    if (n == "info") {
      records::InfoResponse info;
      info.service = "zivuzav";
      info.version = "1.6.1";
      info.protocol_version = client::CLIENT_PROTOCOL;
      info.quote_asset = "USDT";
      info.exchange = records::ExchangeId::Bybit;
      info.disk_free_bytes = std::uint64_t{40} << 30;
      info.connections = connections;
      return {200, json::write_compact(info)};
    }
    if (n == "connections") {
      return {200, records::write_connections_response(records::ConnectionsResponse{connections})};
    }
    if (n == "exchange_keys_status" || n == "push_exchange_keys" || n == "replace_bybit_key" ||
        n == "replace_agent_key" || n == "margin_to_cross") {
      // Of these five only the push changes anything here; the others answer with the status as it
      // stands.
      if (n == "push_exchange_keys") keys_configured = true;
      return {200, json::write_compact(keys_status())};
    }
    if (n == "system") return {200, json::write_compact(system_info())};
    if (n == "pairing_token") {
      // The new token replaces the old one at once: the next request must carry it.
      const auto body = nlohmann::json::parse(req.body, nullptr, false);
      if (!body.is_object() || !body.contains("token") || !body["token"].is_string() ||
          body["token"].get<std::string>().size() < 16) {
        return error_reply(400, records::ErrorCode::PairingTokenInvalid, "the token must be at least 16 characters");
      }
      // Sessions compare with this field under the same mutex, so a request sees either the old
      // token or the new one whole.
      options.token = body["token"].get<std::string>();
      return {200, "{}"};
    }
    if (n == "logs_clear") {
      log_lines.clear();
      return {200, "null"};
    }
    if (n == "reset_trades") {
      log_line("WARN", "zivuzav::journal", "trade journal reset");
      return {200, "null"};
    }
    if (n == "reset_exchange_keys") {
      keys_configured = false;
      return {200, "null"};
    }
    if (n == "cache_stats" || n == "cache_clear" || n == "cache_clear_symbol" || n == "cache_clear_backtest") {
      // The clearing comes before the answer, so the statistics that go back already show its
      // effect. Erasing a symbol that is not cached changes nothing.
      if (n == "cache_clear") cache.clear();
      if (n == "cache_clear_symbol") cache.erase(decode_segment(seg.at(3)));
      if (n == "cache_clear_backtest") backtest_bytes = 0;
      return {200, json::write_compact(cache_stats())};
    }
    if (n == "connection_add" || n == "connection_rename" || n == "connection_delete") {
      // An empty body is read as an empty object, so a rename without a label clears the label.
      const auto body = nlohmann::json::parse(req.body.empty() ? "{}" : req.body, nullptr, false);
      auto label = [&]() -> std::optional<std::string> {
        if (body.is_object() && body.contains("label") && body["label"].is_string()) return body["label"].get<std::string>();
        return std::nullopt;
      };
      if (n == "connection_add") {
        // Starts from a copy of the primary connection and changes what must differ. The first one
        // added gets id 2, the account 100200302 and no primary mark.
        records::ConnectionView c = primary_connection();
        c.id = next_connection++;
        c.primary = false;
        c.account = std::to_string(100200300 + c.id);
        c.label = label();
        connections.push_back(std::move(c));
      } else {
        const std::int64_t id = std::stoll(seg.at(2));
        auto it = std::find_if(connections.begin(), connections.end(), [&](const auto& c) { return c.id == id; });
        if (it == connections.end()) return error_reply(404, records::ErrorCode::ConnectionNotFound, "no such connection");
        if (n == "connection_rename") {
          it->label = label();
        } else {
          // The primary connection can be renamed but not deleted: coins are started on connection
          // 1.
          if (it->primary) return error_reply(409, records::ErrorCode::ConnectionPrimary, "the primary connection stays");
          connections.erase(it);
        }
      }
      return {200, records::write_connections_response(records::ConnectionsResponse{connections})};
    }
    if (n == "archive_delete") return {200, records::write_archive_response({})};
    if (n == "report_cancel") {
      // Forgetting the request is enough, as a report is not worked out before it is read; a later
      // read of this id answers that it is gone.
      reports.erase(std::stoull(seg.at(3)));
      return {200, "null"};
    }
    if (n == "account_balance") {
      records::AccountBalance b;
      b.configured = true;
      b.mode = "demo";
      b.equity = 10250.5;
      b.available = 9400.25;
      b.wallet = 10000;
      return {200, json::write_compact(b)};
    }
    if (n == "coins") return {200, records::write_coins_response(coins_response())};
    if (n == "coin_start") {
      auto config = json::read_text<records::CoinConfig>(req.body);
      if (!config) return error_reply(400, records::ErrorCode::Internal, config.error().text());
      records::CoinStatusView coin;
      coin.connection = 1;
      coin.symbol = config->symbol;
      coin.state = "running";
      coin.in_position = true;
      coin.side = records::Side::Long;
      const double price = StatefulDaemon::price_at(config->symbol, now);
      // Taken at `now`, the moment the price range below ends, so the entry fits the chart the
      // client draws.
      coin.avg_entry = price;
      // The grid's first order filled: its share of the margin, at the coin's leverage, in whole lots.
      const double first = engine::grid_base_order_cost(config->margin > 0 ? config->margin : 1000,
                                                        std::max<std::uint32_t>(1, config->orders), config->multiplier_pct);
      // Whole lots in one unit of the coin. With a step of 0.001 this is 1000, and the rounding
      // removes the error of the division. An order of 100 at leverage 10 and a price of 60,000 is
      // 16.67 lots, cut down to 16, so the quantity is 0.016. The order holds one lot at least.
      const double lots = std::round(1 / lot_rules(config->symbol).qty_step);
      coin.qty = std::max(1.0, std::floor(first * std::max(1.0, config->leverage) / price * lots)) / lots;
      // The stop 1 % below and the take 2 % above, but within the last hours' range, so that both
      // show on the chart's price range whatever the market did.
      const market::PriceRange seen = market::price_range(config->symbol, now - 8 * 3'600'000, now);
      // With a price of 100 in a range from 96 to 101 the stop takes the full 1 % and lies at 99,
      // while the take gets half the way to the high and lies at 100.5. A tenth of the range is
      // the floor for both, which keeps them off the entry when the price stands at one end of the
      // range.
      const double span = seen.high - seen.low;
      coin.stop_price = price - std::min(price * 0.01, std::max((price - seen.low) / 2, span / 10));
      coin.tp_price = price + std::min(price * 0.02, std::max((seen.high - price) / 2, span / 10));
      coin.config = *config;
      log_line("INFO", "zivuzav::coin", config->symbol + ": started, first order filled at " + std::to_string(price));
      // Starting a symbol that already runs replaces its coin, with a new entry and new levels.
      coins[config->symbol] = std::move(coin);
      return {200, records::write_coins_response(coins_response())};
    }
    if (n == "coin_stop" || n == "coin_move_stop" || n == "coin_move_take" || n == "coin_pause" ||
        n == "coin_resume" || n == "coin_reconfigure" || n == "coin_drop_pending" || n == "coin_retry" ||
        n == "coin_adopt" || n == "coin_close_part") {
      const std::string symbol = decode_segment(seg.at(2));
      // These commands share the lookup, so an unknown symbol gets the same 404 from each of them
      // before its body is looked at.
      auto it = coins.find(symbol);
      if (it == coins.end()) return error_reply(404, records::ErrorCode::CoinNotFound, "no such coin: " + symbol);
      auto body = nlohmann::json::parse(req.body, nullptr, false);
      if (n == "coin_stop") {
        // after_cycle only sets a mark and close_and_continue leaves the coin running without a
        // position. Another kind, or none, removes the coin from the list.
        const std::string kind = body.is_object() ? body.value("kind", "") : "";
        if (kind == "after_cycle") {
          it->second.stop_after_cycle = true;
        } else if (kind == "close_and_continue") {
          it->second.in_position = false;
        } else {
          coins.erase(it);
        }
      } else if (n == "coin_move_stop") {
        if (!body.is_object() || !body.contains("price") || !body["price"].is_number()) {
          return error_reply(400, records::ErrorCode::Internal, "price expected");
        }
        // The mark beside the price records that the level was set by hand.
        it->second.stop_price = body["price"].get<double>();
        it->second.stop_manual = true;
        log_line("INFO", "zivuzav::coin", symbol + ": stop moved to " + std::to_string(body["price"].get<double>()));
      } else if (n == "coin_move_take") {
        // A body without a numeric price leaves the take where it is, and the answer shows the
        // coins unchanged.
        if (body.is_object() && body.contains("price") && body["price"].is_number()) {
          it->second.tp_price = body["price"].get<double>();
          it->second.tp_manual = true;
        }
      } else if (n == "coin_reconfigure") {
        // Read as a typed record and not as loose JSON, so settings that do not fit are refused
        // before the coin is touched.
        auto config = json::read_text<records::CoinConfig>(req.body);
        if (!config) return error_reply(400, records::ErrorCode::ConfigUnparsed, config.error().text());
        // A coin in a position takes the new settings after the cycle; a flat one at once.
        if (it->second.in_position) {
          it->second.pending_config = std::move(*config);
        } else {
          it->second.config = std::move(*config);
        }
      } else if (n == "coin_drop_pending") {
        if (!it->second.pending_config) return error_reply(409, records::ErrorCode::NoPendingConfig, "no pending settings");
        it->second.pending_config.reset();
      } else if (n == "coin_close_part") {
        if (!it->second.in_position) return error_reply(409, records::ErrorCode::NoPositionToClose, "no position to close");
        // A missing or non-numeric share counts as 0, which the range check below refuses.
        const double pct = body.is_object() && body.contains("percent") && body["percent"].is_number()
                               ? body["percent"].get<double>()
                               : 0;
        if (!(pct > 0 && pct <= 100)) return error_reply(400, records::ErrorCode::CloseShareRange, "share out of range");
        // The share is of what is left and not of the first size: closing 25 % of 0.016 leaves
        // 0.012, and a second 25 % leaves 0.009. At 100 % the position ends but the coin stays in
        // the list.
        if (it->second.qty) *it->second.qty *= 1 - pct / 100;
        if (pct >= 100) it->second.in_position = false;
      } else {
        // What is left here is pause, resume, retry and adopt; the last three all set the coin
        // running.
        it->second.state = n == "coin_pause" ? "paused" : "running";
      }
      return {200, records::write_coins_response(coins_response())};
    }
    if (n == "archive") return {200, records::write_archive_response({})};
    if (n == "trades") return {200, records::write_trades_response({})};
    if (n == "trade_symbols") return {200, records::write_trade_symbols_response({})};
    if (n == "watchlist" || n == "watchlist_add" || n == "watchlist_remove") {
      if (n == "watchlist_add") {
        auto body = nlohmann::json::parse(req.body, nullptr, false);
        if (body.is_object() && body.contains("symbol") && body["symbol"].is_string()) {
          std::string s = body["symbol"];
          // Adding a symbol twice keeps one entry, in its first place, and the order is the order
          // of adding.
          if (std::find(watchlist.begin(), watchlist.end(), s) == watchlist.end()) watchlist.push_back(s);
        }
      } else if (n == "watchlist_remove") {
        std::erase(watchlist, decode_segment(seg.at(2)));
      }
      return {200, json::write_compact(records::WatchlistResponse{watchlist})};
    }
    if (n == "instruments" || n == "backtest_instruments") {
      records::InstrumentsResponse r;
      const std::string q = query_value(req.target, "query");
      for (const char* s : {"BTCUSDT", "ETHUSDT", "SOLUSDT", "XRPUSDT", "DOGEUSDT"}) {
        // An empty query is found in any name, so it lists all five. The match takes part of a
        // name and minds the case.
        if (std::string_view(s).find(q) == std::string_view::npos) continue;
        r.symbols.emplace_back(s);
        records::InstrumentItem item;
        item.symbol = s;
        item.kind = records::InstrumentKind::Crypto;
        r.items.push_back(std::move(item));
      }
      return {200, json::write_compact(r)};
    }
    if (n == "instrument") {
      records::InstrumentView v;
      v.symbol = query_value(req.target, "symbol");
      const market::Instrument rules = market::instrument(v.symbol);
      v.qty_step = rules.qty_step;
      v.min_order_qty = rules.min_order_qty;
      v.price_tick = rules.price_tick;
      v.min_notional = rules.min_notional;
      v.max_leverage = 100;
      v.last_price = StatefulDaemon::price_at(v.symbol, now);
      return {200, json::write_compact(v)};
    }
    if (n == "instrument_for_config") {
      return {200, json::write_compact(records::ResolvedInstrument{query_value(req.target, "symbol")})};
    }
    if (n == "klines") {
      auto tf = records::timeframe_from_name(query_value(req.target, "interval"));
      if (!tf) return error_reply(400, records::ErrorCode::Internal, "unknown interval");
      records::KlinesResponse r;
      r.symbol = query_value(req.target, "symbol");
      r.interval = *tf;
      std::string limit_text = query_value(req.target, "limit");
      // 500 candles when no number is given and 1000 at most, so a client that wants more has to
      // page back with end_ms.
      std::int64_t limit = limit_text.empty() ? 500 : std::min<std::int64_t>(std::stoll(limit_text), 1000);
      std::string end_text = query_value(req.target, "end_ms");
      // An end in the future is drawn back to now: the walk could price candles that have not
      // begun, and they must not be served.
      const std::int64_t end = end_text.empty() ? now : std::min<std::int64_t>(std::stoll(end_text), now);
      const std::int64_t span = interval_ms(*tf);
      // The start of the candle that holds the end. Three 5-minute candles ending at 12:12 start
      // at 12:00, 12:05 and 12:10, sent oldest first. The last one is still live when now falls
      // inside it.
      const std::int64_t last = end / span * span;
      for (std::int64_t i = limit - 1; i >= 0; --i) r.klines.push_back(candle_at(r.symbol, *tf, last - i * span, now));
      return {200, json::write_compact(r)};
    }
    if (n == "backtest_candles") {
      auto tf = records::timeframe_from_name(query_value(req.target, "interval"));
      auto display = records::timeframe_from_name(query_value(req.target, "display"));
      if (!tf || !display) return error_reply(400, records::ErrorCode::Internal, "unknown interval");
      const std::int64_t from = std::stoll(query_value(req.target, "from_ms"));
      const std::int64_t to = std::min<std::int64_t>(std::stoll(query_value(req.target, "to_ms")), now);
      records::CandleColumns c;
      c.symbol = query_value(req.target, "symbol");
      c.interval = *tf;
      c.display = *display;
      // The candles follow the display interval; the interval of the backtest is only passed back
      // in the answer.
      const std::int64_t span = interval_ms(*display);
      // A long window is cut to its last candles, as a daemon pages a long one.
      const std::int64_t first = std::max(from / span, to / span - 2000) * span;
      // Both ends are included, so a cut window holds up to 2001 candles. A week in minutes has
      // 10,080 of them, and the series then starts 2000 before its end. The columns are filled
      // together, so one index means the same candle in each.
      for (std::int64_t t = first; t <= to; t += span) {
        const records::WireKline k = candle_at(c.symbol, *display, t, now);
        c.t.push_back(k.start_ts_ms);
        c.o.push_back(k.open);
        c.h.push_back(k.high);
        c.l.push_back(k.low);
        c.c.push_back(k.close);
      }
      return {200, json::write_compact(c)};
    }
    if (n == "jobs") {
      records::JobsResponse r;
      for (auto it = jobs.rbegin(); it != jobs.rend(); ++it) r.jobs.push_back(it->second.view);
      return {200, json::write_compact(r)};
    }
    if (n == "sweep_start" || n == "sweep_kestravel") {
      // Built on the side and put in the map at the end, so a refusal on the way leaves no
      // half-made job and uses up no id.
      Job job;
      job.kestravel = n == "sweep_kestravel";
      std::string stored;
      std::uint64_t combinations = 0;
      double oos_pct = 0;
      if (job.kestravel) {
        auto request = json::read_text<records::KestravelSweepRequest>(req.body);
        if (!request) return error_reply(400, records::ErrorCode::Internal, request.error().text());
        // Counted from the axes before any row is made, so a grid that is too large costs nothing
        // but the count.
        combinations = kestravel_combinations(*request);
        if (combinations > kKestravelCombinationLimit) return too_many(combinations, kKestravelCombinationLimit);
        // The request as the daemon keeps it: with the rules it computes by and the exchange's
        // rules it used.
        request->row_rules = kKestravelRowRules;
        // The rules go into the request before it is copied for the backtests and written to the
        // job, so the stored request tells what the rows were computed with.
        request->lot = lot_rules(request->symbol);
        request->mmr = mmr_table();
        job.kestravel_rows = kestravel_sweep_settings(*request);
        if (!job.kestravel_rows.empty()) {
          // The task owns copies of the request and the rows, so it needs neither the job nor the
          // mutex and requests go on meanwhile. The async policy is required: a deferred task
          // reports itself as deferred and not as ready when it is polled, and the job would stay
          // in its loading stage.
          job.pending_kestravel_rows = std::async(std::launch::async, [request = *request, rows = job.kestravel_rows]() mutable {
                                         kestravel_sweep_results(request, rows);
                                         return rows;
                                       }).share();
        }
        job.target_sets = kestravel_target_sets(*request);
        job.from_ms = request->from_ms;
        job.to_ms = request->to_ms;
        oos_pct = request->oos_pct;
        stored = records::write_kestravel_sweep_request(*request);
      } else {
        auto request = json::read_text<records::SweepRequest>(req.body);
        if (!request) return error_reply(400, records::ErrorCode::Internal, request.error().text());
        combinations = zorvan_combinations(*request);
        if (combinations > kZorvanCombinationLimit) return too_many(combinations, kZorvanCombinationLimit);
        request->row_rules = kZorvanRowRules;
        request->lot = lot_rules(request->symbol);
        request->mmr = mmr_table();
        job.rows = zorvan_sweep_settings(*request);
        if (!job.rows.empty()) {
          // The same arrangement as for Kestravel: job.rows keeps the bare settings, which are
          // enough for the count of rows, until the tick loop takes over the results.
          job.pending_rows = std::async(std::launch::async, [request = *request, rows = job.rows]() mutable {
                               zorvan_sweep_results(request, rows);
                               return rows;
                             }).share();
        }
        job.from_ms = request->from_ms;
        job.to_ms = request->to_ms;
        oos_pct = request->oos_pct;
        stored = records::write_sweep_request(*request);
      }
      // The second test covers a grid whose axes have points but which yields no row; the later
      // search for the best row needs one at least.
      if (combinations == 0 || job.total() == 0) {
        return error_reply(400, records::ErrorCode::GridEmpty, "no combination to try: every axis needs a point");
      }
      job.combinations = combinations;
      // A share of 0 means that the whole period is searched, and the stages then leave out the
      // holdout check.
      job.holdout = oos_pct > 0;
      job.insample_to_ms = insample_end_ms(job.from_ms, job.to_ms, oos_pct);
      job.view.id = next_job++;
      job.view.kind = job.kestravel ? "sweep_kestravel" : "sweep";
      job.view.status = "running";
      job.view.created_ms = now;
      job.view.started_ms = now;
      job.view.params_json = std::move(stored);
      // The period and its searched part are the request's, known from the start: a view of the
      // job taken while it runs (the list read when it started) already names them, so that
      // rows saved from its results carry the window they were computed on.
      job.view.from_ms = job.from_ms;
      job.view.to_ms = job.to_ms;
      job.view.insample_to_ms = job.insample_to_ms;
      job.view.data_from_ms = job.from_ms;
      // Comes after the period and the combinations are set, since the stage parameters are copied
      // from them.
      set_stage(job, "loading_history", 0);
      log_line("INFO", "zivuzav::jobs", "job " + std::to_string(job.view.id) + ": " + job.view.kind + " of " +
                                            std::to_string(combinations) + " combinations started");
      // Read before the job is moved into the map, because the moved-from view must not be relied
      // on.
      const std::int64_t id = job.view.id;
      jobs[id] = std::move(job);
      return {200, json::write_compact(records::JobCreated{id})};
    }
    if (n == "calc_start") {
      auto request = json::read_text<records::CalcJobRequest>(req.body);
      if (!request) return error_reply(400, records::ErrorCode::Internal, request.error().text());
      if (request->max_orders < 2) return error_reply(400, records::ErrorCode::OrdersMinTwo, "at least two orders");
      Job job;
      job.is_calc = true;
      // Works on its own copy of the request, apart from the mutex, and has to run on its own
      // thread for the same reason as the rows of a sweep.
      job.pending_calc = std::async(std::launch::async, [request = *request] { return calc_result_of(request); }).share();
      job.from_ms = request->from_ms;
      job.to_ms = request->to_ms;
      // Nothing is held back in a calculation, so the part it measures ends with the period.
      job.insample_to_ms = request->to_ms;
      job.view.id = next_job++;
      job.view.kind = "calc";
      job.view.status = "running";
      job.view.created_ms = now;
      job.view.started_ms = now;
      job.view.params_json = records::write_calc_job_request(*request);
      set_stage(job, "loading_history", 0);
      log_line("INFO", "zivuzav::jobs", "job " + std::to_string(job.view.id) + ": grid calculation for " + request->symbol + " started");
      const std::int64_t id = job.view.id;
      jobs[id] = std::move(job);
      return {200, json::write_compact(records::JobCreated{id})};
    }
    if (n == "calc_result") {
      auto it = jobs.find(std::stoll(seg.at(2)));
      if (it == jobs.end() || !it->second.is_calc) return error_reply(404, records::ErrorCode::JobNotFound, "no such job");
      // The result is in place once loading has ended, while the later stages are still being
      // shown. The status is tested as well, so that the client gets the result at the end of the
      // stages and not ahead of them.
      if (it->second.view.status != "done" || !it->second.calc) {
        return error_reply(409, records::ErrorCode::ResultNotReady, "the calculation is still running");
      }
      return {200, records::ipc_json_calc_outcome(records::CalcOutcome{*it->second.calc})};
    }
    if (n == "sweep_rows" || n == "kestravel_rows") {
      const std::int64_t id = std::stoll(seg.at(2));
      auto it = jobs.find(id);
      // The two kinds of sweep have different row formats, so a sweep asked for through the other
      // strategy's route counts as missing.
      if (it == jobs.end() || it->second.kestravel != (n == "kestravel_rows")) {
        return error_reply(404, records::ErrorCode::JobNotFound, "no such job");
      }
      const Job& job = it->second;
      const auto query = rows_query_of_target(req.target);
      if (job.kestravel) {
        // The count of computed rows goes along with the rows, so a page of a running sweep is
        // built on the part reached so far.
        return {200, json::write_compact(kestravel_rows_page(job.kestravel_rows, job.computed, query, job.target_sets))};
      }
      return {200, records::write_sweep_page(zorvan_rows_page(job.rows, job.computed, query))};
    }
    if (n == "job_cancel" || n == "job_delete") {
      const std::int64_t id = std::stoll(seg.at(2));
      if (n == "job_delete") {
        jobs.erase(id);
      } else if (auto it = jobs.find(id); it != jobs.end() && it->second.view.status == "running") {
        it->second.view.status = "cancelled";
        it->second.view.finished_ms = now;
        set_stage(it->second, "cancelled", it->second.view.progress);
      }
      return {200, "null"};
    }
    if (n == "report_start") {
      auto request = json::read_text<records::ReportRequest>(req.body);
      if (!request) return error_reply(400, records::ErrorCode::Internal, request.error().text());
      const std::uint64_t id = next_report++;
      // Only the request is kept. The report is worked out when it is read, so an open period is
      // cut at the moment of reading and two reads may differ.
      reports[id] = std::move(*request);
      return {200, json::write_compact(records::ReportTicket{id})};
    }
    if (n == "report_get") {
      auto it = reports.find(std::stoull(seg.at(3)));
      if (it == reports.end()) return {200, json::write_compact(records::ReportStatus{records::ReportGone{}})};
      std::string body = json::write_compact(records::ReportStatus{records::ReportDone{report_of(it->second, now)}});
      // The size and the moment are noted once the body is complete and before it is sent, so that
      // a caller timing the client can leave out the work done here.
      report_answer_bytes = body.size();
      report_answered_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::system_clock::now().time_since_epoch()).count();
      return {200, std::move(body)};
    }
    if (n == "logs") {
      // Newest first, as many as asked for, at or above the asked level.
      static const std::map<std::string, int> rank{{"DEBUG", 0}, {"INFO", 1}, {"WARN", 2}, {"ERROR", 3}};
      const std::string level = query_value(req.target, "level");
      const std::string limit_text = query_value(req.target, "limit");
      const std::size_t limit = limit_text.empty() ? 200 : static_cast<std::size_t>(std::stoull(limit_text));
      records::LogsResponse r;
      for (auto it = log_lines.rbegin(); it != log_lines.rend() && r.lines.size() < limit; ++it) {
        // A line is left out only when both its level and the asked one are known and its own
        // ranks lower. Asking for WARN gives WARN and ERROR; an unknown level filters nothing.
        if (!level.empty() && rank.contains(level) && rank.contains(it->level) && rank.at(it->level) < rank.at(level)) continue;
        r.lines.push_back(*it);
      }
      return {200, json::write_compact(r)};
    }
    // Reached by endpoints that the table knows but no branch above handles; the message names
    // them.
    return error_reply(404, records::ErrorCode::Internal, "the stand-in does not serve " + n);
  }

  records::ReportPayload report_of(const records::ReportRequest& request, std::int64_t now) const {
    records::ReportPayload p;
    p.symbol = request.config.symbol;
    p.interval = request.config.interval;
    p.from_ms = request.from_ms;
    // A report that reaches into the future ends now, as there are no candles past it.
    p.to_ms = std::min(request.to_ms, now);
    const std::int64_t span = interval_ms(request.config.interval);
    // Both ends are set back to the start of their bar. With 5-minute bars, 10:02 to 10:31 becomes
    // 10:00 to 10:30, which is 6 bars. A period that ends before it starts counts 0.
    p.first_bar_ms = p.from_ms / span * span;
    p.last_bar_ms = p.to_ms / span * span;
    p.bars = static_cast<std::uint32_t>(std::max<std::int64_t>(0, (p.last_bar_ms - p.first_bar_ms) / span));
    const backtest::Account account = account_of(request);
    if (options.report_trades > 0) {
      many_trades(request, account, p);
    } else if (request.config.strategy == records::StrategyId::Kestravel && request.config.kestravel) {
      // The same backtest as the sweep's rows, over the whole window of the report.
      const backtest::Market market(p.symbol, p.interval, {request.from_ms, request.to_ms, request.to_ms}, now);
      backtest::LineStates lines(market);
      const auto& k = *request.config.kestravel;
      auto run = backtest::run_kestravel(market, lines.of(k), k, account, {.detail = true});
      records::KestravelReport ks;
      backtest::put_kestravel_results(run, account, ks.metrics);
      // These figures are taken straight from the run after the shared ones have been put in. The
      // liquidation price is given only when the run was in fact liquidated.
      ks.metrics.gross_profit = run.in.won;
      ks.metrics.gross_loss = run.in.lost;
      ks.metrics.max_drawdown = run.in.drawdown;
      ks.metrics.final_equity = run.in.equity;
      ks.metrics.liq_price = run.in.liquidated ? run.liq_price : std::nullopt;
      ks.trades = std::move(run.trades);
      ks.entries = std::move(run.entries);
      ks.open_at_end = std::move(run.open);
      p.equity = std::move(run.equity);
      p.summary = summary_of(request, account, p, ks.trades, run.in);
      // The row describes grid settings, which this strategy does not have; its figures are in the
      // metrics above.
      p.summary.row.reset();
      p.kestravel = std::move(ks);
    } else {
      const backtest::Market market(p.symbol, p.interval, {request.from_ms, request.to_ms, request.to_ms}, now);
      backtest::EntrySignals signals(market);
      const records::ZorvanParams& params = request.config;
      auto run = backtest::run_grid(market, signals.of_config(params), params, account, {.detail = true});
      // The lists are moved out before the summary is made, as the summary reads them from the
      // payload. The figures in run.in are not moved and stay usable below.
      p.trades = std::move(run.trades);
      p.grid_adds = std::move(run.fills);
      p.equity = std::move(run.equity);
      p.skipped = std::move(run.skipped);
      p.open_at_end = std::move(run.open);
      p.summary = summary_of(request, account, p, p.trades, run.in);
      // The summary has already put the coin's settings in this row; the results of the run are
      // added to it here. The reference points into the payload, so the summary must not be
      // assigned again after this line.
      records::SweepRow& r = *p.summary.row;
      backtest::put_grid_results(run, account, 0, r);
      r.liq_price = run.in.liquidated ? run.liq_price : std::nullopt;
      // With no trade and no open position there is no peak to report, and the two fields stay
      // unset instead of showing a zero.
      if (!p.trades.empty() || p.open_at_end) {
        p.summary.peak_load_pct = run.peak_load_pct;
        p.summary.peak_orders_filled = run.peak_orders_filled;
      }
    }
    return p;
  }

  static backtest::Account account_of(const records::ReportRequest& request) {
    backtest::Account a;
    // A margin that is not set counts as 1000 and a leverage below 1 as 1, as when a coin is
    // started, so a report and the coin begin from the same terms.
    a.margin = request.config.margin > 0 ? request.config.margin : 1000;
    a.leverage = std::max(1.0, request.config.leverage);
    a.deposit = request.deposit;
    a.reinvest = request.config.reinvest;
    a.reinvest_pct = request.config.reinvest_pct;
    a.lot = backtest::lot_rules(request.config.symbol);
    a.mmr = backtest::mmr_table();
    return a;
  }

  // A report of many closed cycles, for measuring how long ones open: each takes its profit
  // where the price first reaches it, or leaves at the best price it reached when the next cycle
  // is due first. They follow each other closely, several to a bar where the window is short.
  void many_trades(const records::ReportRequest& request, const backtest::Account& account,
                   records::ReportPayload& p) const {
    const auto cycles = static_cast<std::int64_t>(options.report_trades);
    // The window is shared among one cycle more than asked for, which leaves room for the last one
    // to close: 99 cycles in 100 hours start an hour apart. The floor of 2 ms keeps half a step
    // above zero, so an exit comes after its entry.
    const std::int64_t step = std::max<std::int64_t>(2, (p.last_bar_ms - p.first_bar_ms) / (cycles + 1));
    const double margin = account.margin;
    backtest::Figures f;
    // The peak starts at the capital and not at 0, so that a loss in the first trade already
    // counts as a drawdown.
    f.start_equity = f.equity = f.peak = account.start_capital();
    // Also stops when the next step would pass the last bar, so a short window holds fewer cycles
    // than asked for.
    for (std::int64_t i = 0; i < cycles && p.first_bar_ms + (i + 1) * step <= p.last_bar_ms; ++i) {
      records::DetailedTrade t;
      t.idx = static_cast<std::uint32_t>(i + 1);
      // Entries lie one bar later than the bare step, so the first one has a full bar before it on
      // the chart.
      t.entry_ts_ms = p.first_bar_ms + i * step + interval_ms(p.interval);
      t.entry_price = StatefulDaemon::price_at(p.symbol, t.entry_ts_ms);
      const double target = t.entry_price * 1.01;
      const std::int64_t due = t.entry_ts_ms + step / 2;
      // The search starts 1 ms after the entry and stops short of the due time. The target lies 1
      // % above the entry, so a quiet half step finds nothing and the cycle leaves at the price of
      // its due time.
      if (auto hit = market::first_touch(p.symbol, target, t.entry_ts_ms + 1, due)) {
        t.exit_ts_ms = *hit;
        t.exit_price = target;
        t.exit_reason = records::ExitReason::Tp;
      } else {
        t.exit_ts_ms = due;
        t.exit_price = StatefulDaemon::price_at(p.symbol, due);
        t.exit_reason = records::ExitReason::Trail;
      }
      t.qty = margin / t.entry_price;
      t.gross_pnl = (t.exit_price - t.entry_price) * t.qty;
      // The fee is charged on the value of each side at its own price, so a winning trade pays
      // slightly more to leave than it paid to enter.
      t.entry_fee = t.qty * t.entry_price * backtest::kFeeRate;
      t.exit_fee = t.qty * t.exit_price * backtest::kFeeRate;
      t.net_pnl = t.gross_pnl - t.entry_fee - t.exit_fee;
      f.equity += t.net_pnl;
      ++f.trades;
      if (t.net_pnl > 0) {
        ++f.wins;
        f.won += t.net_pnl;
      } else {
        // Losses are added up as a positive number: a net of -4 raises `lost` by 4. A trade that
        // nets exactly 0 is not a win and lands here.
        f.lost -= t.net_pnl;
      }
      // The fall from the highest equity so far: with a peak of 1000 and an equity of 950 it is
      // 50, or 5 %.
      f.drawdown = std::max(f.drawdown, f.peak - f.equity);
      f.drawdown_pct = std::max(f.drawdown_pct, (f.peak - f.equity) / f.peak * 100);
      f.peak = std::max(f.peak, f.equity);
      f.longest_ms = std::max(f.longest_ms, t.exit_ts_ms - t.entry_ts_ms);
      t.equity_after = f.equity;
      t.first_price = t.entry_price;
      t.first_qty = t.qty;
      t.orders_filled = 1;
      t.peak_cash = margin;
      t.cycle_budget = margin;
      p.trades.push_back(t);
      // Uses the peak after it has been raised, so a point at a new high shows a drawdown of 0 and
      // not a negative one.
      p.equity.push_back(records::EquityPoint{t.exit_ts_ms, f.equity, (f.peak - f.equity) / f.peak * 100});
    }
    p.summary = summary_of(request, account, p, p.trades, f);
    // The summary fills the settings and a few of the figures; the rest of the row is completed
    // here, as there is no backtest run to take it from.
    records::SweepRow& r = *p.summary.row;
    r.net_profit = f.net();
    r.total_return_pct = backtest::return_pct(f, account);
    r.closed_trades = f.trades;
    r.win_rate_pct = f.win_rate_pct();
    r.profit_factor = f.profit_factor();
    r.max_drawdown_pct = f.drawdown_pct;
    r.recovery_factor = backtest::recovery(f, account);
    r.max_trade_days = static_cast<double>(f.longest_ms) / 86'400'000;
    r.trades_filter_passed = 1;
  }

  // The summary of a report around its run's figures: the run's parameters as one sweep row with
  // the figures that only a report shows, and the averages of its trades.
  template <class Trade>
  static records::ReportSummary summary_of(const records::ReportRequest& request, const backtest::Account& account,
                                           const records::ReportPayload& p, const std::vector<Trade>& trades,
                                           const backtest::Figures& f) {
    const records::CoinConfig& c = request.config;
    // The first half copies the coin's settings, so that the report can be shown and compared like
    // a row of a sweep.
    records::SweepRow row;
    row.rsi_period = c.rsi_period;
    row.rsi_entry = c.rsi_entry;
    row.tp_pct = c.tp_pct;
    row.orders = c.orders;
    row.coverage_pct = c.coverage_pct;
    row.multiplier_pct = c.multiplier_pct;
    row.log_coef = c.log_coef;
    row.grid_shape = c.grid_shape;
    row.power_coef = c.power_coef;
    row.adx_period = c.adx_period;
    row.adx_threshold = c.adx_threshold;
    row.entry = c.entry;
    row.exit_mode = c.exit_mode;
    row.trail_activation_pct = c.trail_activation_pct;
    row.trail_distance_pct = c.trail_distance_pct;
    row.exit_base = c.exit_base;
    row.gross_profit = f.won;
    row.gross_loss = f.lost;
    row.max_drawdown = f.drawdown;
    row.final_equity = f.equity;
    if (f.trades) {
      const double mean = f.net() / f.trades;
      // The mean of the squares less the square of the mean. Trades of 10 and -6 have a mean of 2
      // and a mean square of 68, so the deviation is the root of 64, which is 8. Rounding can
      // bring the difference just under 0, and the maximum keeps that out of the root.
      row.pnl_std_dev = std::sqrt(std::max(0.0, f.pnl_sum_sq / f.trades - mean * mean));
    }

    records::ReportSummary s;
    std::int64_t held_ms = 0;
    for (const auto& t : trades) {
      const double pnl = trade_pnl(t);
      held_ms += t.exit_ts_ms - t.entry_ts_ms;
      // The first trade stands in for the missing best and worst, so a report with losses alone
      // has a negative best trade. Without trades both stay unset.
      s.best_trade = std::max(s.best_trade.value_or(pnl), pnl);
      s.worst_trade = std::min(s.worst_trade.value_or(pnl), pnl);
    }
    s.row = row;
    s.days = static_cast<double>(p.to_ms - p.from_ms) / 86'400'000;
    // Spread evenly and not compounded: 6 % in 60 days is 3 % a month. An empty period gives 0
    // instead of a division by zero.
    s.return_pct_per_month = s.days > 0 ? backtest::return_pct(f, account) / s.days * 30 : 0;
    if (f.wins) s.avg_win = f.won / f.wins;
    // `lost` is positive, so the sign is turned here: 12 lost over 3 trades gives an average of
    // -4.
    if (f.trades > f.wins) s.avg_loss = -f.lost / (f.trades - f.wins);
    if (!trades.empty()) s.avg_trade_ms = held_ms / static_cast<std::int64_t>(trades.size());
    s.orders = c.orders;
    s.trades_total = f.trades;
    s.deposit = request.deposit;
    s.mmr = account.mmr;
    s.lot = account.lot;
    return s;
  }
  // The two trade types name their result differently; these overloads let summary_of() be written
  // once for both.
  static double trade_pnl(const records::DetailedTrade& t) { return t.net_pnl; }
  static double trade_pnl(const records::ClosedTrade& t) { return t.pnl; }

  // ---- the event stream

  void broadcast(const std::string& text) {
    // The caller holds the mutex, which guards the list and the outboxes alike. Streams that have
    // ended fail to lock and are passed over.
    for (auto& w : streams) {
      if (auto s = w.lock()) {
        s->outbox.push_back(text);
        // The timer belongs to the stream's strand and must not be touched from this thread, so
        // the wake-up is posted there. The captured pointer keeps the stream alive until it has
        // run.
        asio::post(s->strand, [s] { s->wake.cancel(); });
      }
    }
  }

  static asio::awaitable<void> tick_loop(std::shared_ptr<Impl> self) {
    for (;;) {
      self->ticker.expires_after(self->options.tick);
      auto [ec] = co_await self->ticker.async_wait(tuple_awaitable);
      if (ec) co_return;
      // Taken after the wait and released at the end of the pass, before the next one. A coroutine
      // may resume on the other thread, and a std::mutex has to be unlocked by the thread that
      // locked it.
      std::lock_guard lock(self->mutex);
      for (auto& [id, job] : self->jobs) {
        // The status is tested before the step, so the tick that finishes a job still sends its
        // event with "done", and later ticks send nothing for it.
        if (job.view.status != "running") continue;
        self->advance(job);
        const auto& v = job.view;
        records::WsJobEvent e{id, v.status, v.progress, v.stage, v.stage_code, v.stage_params};
        self->broadcast(records::ws_event_payload(records::WsServerEvent{e}));
      }
      std::erase_if(self->streams, [](const auto& w) { return w.expired(); });
      for (auto& w : self->streams) {
        // A nudge for streams with no new event as well; their own timer and this one then keep
        // about the same pace.
        if (auto s = w.lock()) asio::post(s->strand, [s] { s->wake.cancel(); });
      }
    }
  }

  // The frames of one tick for one stream: each watched chart's live candle and the price of
  // each symbol in sight (charts, coins, the watchlist).
  std::vector<std::string> live_frames(const Stream& s) const {
    std::vector<std::string> out;
    const std::int64_t now = now_ms();
    // A set, so a symbol that is watched, charted and traded at once gets one price frame and not
    // three.
    std::set<std::string> symbols(watchlist.begin(), watchlist.end());
    for (const auto& [symbol, tf] : s.charts) {
      const std::int64_t span = interval_ms(tf);
      // The candle starts at the last multiple of its interval and is taken as it stands now, from
      // the same source as the history, so the live bar joins on to the ones already loaded.
      records::WsKlineEvent k{symbol, tf, candle_at(symbol, tf, now / span * span, now), false};
      out.push_back(records::ws_event_payload(records::WsServerEvent{k}));
      symbols.insert(symbol);
    }
    for (const auto& [symbol, coin] : coins) symbols.insert(symbol);
    for (const auto& symbol : symbols) {
      const double p = StatefulDaemon::price_at(symbol, now);
      const double day = StatefulDaemon::price_at(symbol, now - 86'400'000);
      // The change over the last 24 hours is a fraction and not a percentage: 102 after 100 gives
      // 0.02.
      records::WsTickerEvent t{symbol, p, (p - day) / day};
      out.push_back(records::ws_event_payload(records::WsServerEvent{t}));
    }
    return out;
  }

  // Takes in the client's commands for as long as the connection lasts. It is also what notices
  // the end of it, and tells the writer.
  static asio::awaitable<void> stream_reader(std::shared_ptr<Impl> self, std::shared_ptr<Stream> s, Ws& ws) {
    for (;;) {
      beast::flat_buffer buffer;
      if (co_await ws_server_steps::read(ws, buffer)) break;
      std::string text = beast::buffers_to_string(buffer.data());
      auto command = nlohmann::json::parse(text, nullptr, false);
      // Locked after the read has returned and released before the next one starts, so the mutex
      // is not held while waiting for the client.
      std::lock_guard lock(self->mutex);
      self->commands.push_back(text);
      if (self->options.request_log) {
        std::ofstream(*self->options.request_log, std::ios::app) << nlohmann::json{{"stream", text}}.dump() << '\n';
      }
      // Looking up a missing field in the parsed object yields null, which is not a string, so an
      // incomplete command is logged and otherwise ignored.
      if (command.is_object() && command.value("op", "") == "watch_chart" && command["symbol"].is_string() &&
          command["interval"].is_string()) {
        // An unknown interval leaves the chart watched so far in place.
        if (auto tf = records::timeframe_from_name(command["interval"].get<std::string>())) {
          // A stream follows one chart at a time, as the client watches one.
          s->charts.clear();
          s->charts.insert({command["symbol"].get<std::string>(), *tf});
        }
      }
    }
    // The reader shares the writer's strand, so this flag needs no lock. Cancelling the timer lets
    // the writer see it without sitting out the rest of the tick.
    s->done = true;
    s->wake.cancel();
  }

  static asio::awaitable<void> stream(std::shared_ptr<Impl> self, std::shared_ptr<Stream> s, std::unique_ptr<Ws> owned,
                                      http::request<http::string_body> req) {
    Ws& ws = *owned;
    if (co_await ws_server_steps::accept(ws, req)) co_return;
    {
      // The stream is listed only after the upgrade has succeeded, so a failed one is not counted
      // and gets no events. The market status is put in the outbox first and so is the first frame
      // the client receives.
      std::lock_guard lock(self->mutex);
      ++self->streams_opened;
      self->streams.push_back(s);
      s->outbox.push_back(records::ws_event_payload(records::WsServerEvent{records::WsMarketEvent{true}}));
    }
    // Runs beside the writer on the same strand: the WebSocket allows one read and one write in
    // flight together, but not calls from two threads at a time.
    asio::co_spawn(s->strand, stream_reader(self, s, ws), asio::detached);
    // Due at once, so a new stream gets its prices in its first pass and not after a full tick.
    auto next_live = std::chrono::steady_clock::now();
    while (!s->done) {
      std::vector<std::string> frames;
      {
        // The frames are taken out under the lock and written after it is released, as writing
        // suspends the coroutine. Events from the outbox go ahead of the live frames.
        std::lock_guard lock(self->mutex);
        frames.assign(s->outbox.begin(), s->outbox.end());
        s->outbox.clear();
        if (std::chrono::steady_clock::now() >= next_live) {
          for (auto& f : self->live_frames(*s)) frames.push_back(std::move(f));
          next_live = std::chrono::steady_clock::now() + self->options.tick;
        }
      }
      for (const auto& f : frames) {
        ws.text(true);
        if (co_await ws_server_steps::write(ws, asio::buffer(f))) co_return;
      }
      // Sleeps until the next live frames or until a wake-up cancels the timer; the error is
      // dropped since both mean "look again". A wake-up that comes during a write finds no wait to
      // cut short, and its event then goes out when next_live is reached, within one tick.
      s->wake.expires_at(next_live);
      co_await s->wake.async_wait(tuple_awaitable);
    }
  }

  // ---- connections

  static asio::awaitable<void> accept_loop(std::shared_ptr<Impl> self) {
    for (;;) {
      auto [ec, socket] = co_await self->acceptor.async_accept(tuple_awaitable);
      if (ec) co_return;
      // A strand for each connection keeps its coroutines from running at the same time on the two
      // threads, while different connections can still run side by side.
      auto strand = asio::make_strand(self->io);
      asio::co_spawn(strand, session(self, strand, std::move(socket)), asio::detached);
    }
  }

  static asio::awaitable<void> session(std::shared_ptr<Impl> self, asio::strand<asio::io_context::executor_type> strand,
                                       tcp::socket socket) {
    // Small replies and event frames go out at once instead of being held back to be joined with
    // later ones.
    socket.set_option(tcp::no_delay(true));
    // Whether the client will ask for the stream is not known yet, so the TLS connection is
    // wrapped as a WebSocket from the start and plain requests use its inner layer. It is held by
    // pointer so that an upgrade can hand it over whole.
    auto ws = std::make_unique<Ws>(std::move(socket), self->tls);
    auto& stream = ws->next_layer();
    if (co_await tls_server_steps::handshake(stream)) co_return;
    // Lives outside the loop, since it may already hold the first bytes of the next request; the
    // parser is good for one message and is made anew.
    beast::flat_buffer buffer;
    for (;;) {
      tls_server_steps::RequestParser parser;
      // Raises the parser's limit to 64 MiB, as its default is far lower for request bodies.
      parser.body_limit(std::uint64_t{64} << 20);
      if (co_await tls_server_steps::read_request(stream, buffer, parser)) co_return;
      auto req = parser.release();
      LoggedRequest entry{std::string(req.method_string()), std::string(req.target()), {}, req.body(), {}};
      for (const auto& field : req) entry.headers.emplace_back(field.name_string(), field.value());
      // Null when the client named no server in its handshake; the entry's name then stays empty.
      if (const char* name = SSL_get_servername(stream.native_handle(), TLSEXT_NAMETYPE_host_name)) entry.sni = name;
      // Logged before the token is checked, so refused requests and health checks can be seen in
      // the log too.
      self->record(entry);
      // A lambda, so that the lock ends with the comparison and is not held across the writes
      // below.
      const bool authorized = [&] {
        std::lock_guard lock(self->mutex);
        return entry.header("authorization") == "Bearer " + self->options.token;
      }();
      Reply reply;
      const bool health = entry.method == "GET" && entry.path() == "/healthz";
      if (health) {
        // The server's own health check asks without the token, and reads the bare text.
        reply = Reply{200, "ok"};
      } else if (!authorized) {
        reply = error_reply(401, records::ErrorCode::Unauthorized, "bad token");
      } else if (entry.path() == "/v1/ws" && websocket::is_upgrade(req)) {
        auto s = std::make_shared<Stream>(strand);
        // The connection is a stream from here on and is not used for HTTP again. The pointer has
        // been moved away, so the local reference to its inner layer must not be used afterwards.
        // The class name is needed because that local is also called `stream`.
        co_await Impl::stream(self, s, std::move(ws), std::move(req));
        co_return;
      } else {
        // Takes the mutex itself, which is why nothing is locked here.
        reply = self->route(entry);
      }
      http::response<http::string_body> res;
      res.version(11);
      res.result(reply.status);
      res.set(http::field::content_type, health ? "text/plain" : "application/json");
      res.body() = std::move(reply.body);
      res.keep_alive(req.keep_alive());
      // Sets the content length from the body, so it has to come after the body is in place.
      res.prepare_payload();
      const beast::error_code wr = co_await tls_server_steps::write_response(stream, res);
      // A client that asked to keep the connection goes round the loop for its next request;
      // otherwise, or after a failed write, the socket is closed here.
      if (wr || !req.keep_alive()) {
        beast::error_code ignored;
        beast::get_lowest_layer(stream).socket().close(ignored);
        co_return;
      }
    }
  }
};

StatefulDaemon::StatefulDaemon() : StatefulDaemon(StatefulDaemonOptions{}) {}
// The port is bound in Impl's constructor, so port() is valid as soon as the object exists, and a
// port that cannot be bound fails here by an exception.
StatefulDaemon::StatefulDaemon(StatefulDaemonOptions options) : impl_(std::make_shared<Impl>(std::move(options))) {
  impl_->start();
}
StatefulDaemon::~StatefulDaemon() { impl_->stop(); }

std::uint16_t StatefulDaemon::port() const { return impl_->port; }
std::int64_t StatefulDaemon::last_report_answer_ms() const { return impl_->report_answered_ms; }
std::size_t StatefulDaemon::last_report_answer_bytes() const { return impl_->report_answer_bytes; }
const std::string& StatefulDaemon::token() const { return impl_->options.token; }
std::string StatefulDaemon::pin() const { return impl_->pin; }

// Returns a copy made under the lock, so the caller can walk it while further requests arrive.
std::vector<LoggedRequest> StatefulDaemon::requests() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->log;
}

std::vector<std::string> StatefulDaemon::coin_symbols() const {
  std::lock_guard lock(impl_->mutex);
  std::vector<std::string> out;
  for (const auto& [s, c] : impl_->coins) out.push_back(s);
  return out;
}

// Empty for a symbol that has no coin, which lets a caller tell it from a stop that was moved.
std::optional<double> StatefulDaemon::stop_price(const std::string& symbol) const {
  std::lock_guard lock(impl_->mutex);
  auto it = impl_->coins.find(symbol);
  if (it == impl_->coins.end()) return std::nullopt;
  return it->second.stop_price;
}

// Counts the streams opened since the start, including those that have closed, so a reconnect
// shows as a rise.
std::size_t StatefulDaemon::stream_connections() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->streams_opened;
}

std::vector<std::string> StatefulDaemon::stream_commands() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->commands;
}

}  // namespace zorvan::test
