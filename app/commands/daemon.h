#pragma once
// The road every daemon command takes: load the daemon target (server record and access
// token), build the pinned client, narrow it to the command's exchange connection. Each step
// that fails already is the command's error reply, so a body only says what it asks.
//
// One request whose reply record is the command's answer:
//
//   boost::asio::awaitable<Answer> daemon_cache_stats(Managed m, NoArgs) {
//       co_return co_await daemon_reply<records::CacheStats>(m, client::api::cache_stats());
//   }
//   boost::asio::awaitable<Answer> daemon_archive(Managed m, ConnectionArgs a) {
//       co_return co_await daemon_reply<records::ArchiveResponse>(m, client::api::archive(), a.connection);
//   }
//   // a reply that is not read: daemon_reply<void>(m, client::api::job_cancel(a.id))  → null
//
// Several requests, or a reply turned into a view first:
//
//   boost::asio::awaitable<Answer> daemon_system(Managed m, NoArgs) {
//       auto daemon = co_await open_daemon(m);          // open_daemon(m, a.connection) to narrow
//       if (!daemon) co_return std::move(daemon).error();
//       auto probe = co_await daemon->system_probe<records::InfoResponse, records::SystemInfo>();
//       if (!probe) co_return reject(probe.error());     // ClientError → its error reply
//       co_return resolve_record(make_system_report(*probe));
//   }
//
// Any other failure of a body (a store write, a typed error) goes through
// reject(refusal_from_error(chain)). Everything here runs on the command's task: the token
// comes from the store's cache or the blocking pool, the requests are awaited on the event loop.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include <boost/asio/awaitable.hpp>

#include "app/commands/command.h"
#include "base/result.h"
#include "client/client_error.h"
#include "client/daemon_api.h"
#include "client/daemon_client.h"
#include "records/json/json.h"

namespace zorvan::app::commands {

// The command's client, or the error reply that ends the command.
using DaemonOpen = base::Result<client::DaemonClient, Answer>;

// Loads the target, builds the client and narrows it to `connection` (absent or 0: none).
boost::asio::awaitable<DaemonOpen> open_daemon(Managed managed, std::optional<std::int64_t> connection = std::nullopt);

// A record as the command's reply, written by its own writer (members in declared order) into
// room taken once: growing a megabyte text by doubling copies it over and over into fresh pages.
// A record whose bound the field tables cannot find says how big it will be.
template <class R>
Answer resolve_record(const R& record) {
    if constexpr (requires { R::written_size_hint(record); }) {
        records::json::Writer w;
        records::json::reserve_output(w.buffer(), R::written_size_hint(record));
        records::json::write(w, record);
        return Answer::resolve_text(w.take());
    } else {
        return Answer::resolve_text(records::json::write_compact(record));
    }
}

// A failed daemon request as the command's error reply.
Answer reject(const client::ClientError& error);
inline Answer reject(const records::ErrorBody& body) { return Answer::reject(body); }

// The reply of one request: the record R (null for void), or the request's error reply.
template <class R>
Answer answer(const base::Result<R, client::ClientError>& result) {
    if (!result) return reject(result.error());
    if constexpr (std::is_void_v<R>) return Answer::resolve(nullptr);
    else return resolve_record(*result);
}

// The same, the record moved into the answer: a record whose text can be handed over whole
// (a resolve_record taking it by value) is not copied.
template <class R>
Answer answer(base::Result<R, client::ClientError>&& result) {
    if (!result) return reject(result.error());
    if constexpr (std::is_void_v<R>) return Answer::resolve(nullptr);
    else return resolve_record(std::move(*result));
}

// open_daemon, one request, its reply record (or null for R = void) as the answer.
template <class R>
boost::asio::awaitable<Answer> daemon_reply(Managed managed, client::DaemonCall call,
                                            std::optional<std::int64_t> connection = std::nullopt) {
    auto daemon = co_await open_daemon(std::move(managed), connection);
    if (!daemon) co_return std::move(daemon).error();
    if constexpr (std::is_void_v<R>) {
        co_return answer(co_await daemon.value().call_empty(std::move(call)));
    } else {
        co_return answer(co_await daemon.value().template call<R>(std::move(call)));
    }
}

}  // namespace zorvan::app::commands
