// The analysis jobs on the daemon: starting calculations, sweeps and backtest reports, reading a
// calculation's outcome, paging a sweep's result rows, the job list, stopping and deleting a
// job, and the state of a backtest report.
#include <type_traits>
#include <utility>

#include "app/commands/daemon.h"
#include "app/commands/market.h"
#include "client/reply_reader.h"
#include "records/analysis/calc.h"
#include "records/analysis/report_status.h"
#include "records/daemon/jobs.h"
#include "records/daemon/kestravel_page.h"
#include "records/daemon/sweep_page.h"

namespace zorvan::app::commands {

namespace {

// A reply read whole by its own reader (a tagged union) and handed on by its own writer; a body
// the reader refuses is an unreadable reply like any other. A writer that can write into the
// body's memory is given it once the body is read.
template <class Read, class Write>
boost::asio::awaitable<Answer> tagged_reply(Managed m, client::DaemonCall call, Read read, Write write) {
    auto daemon = co_await open_daemon(std::move(m));
    if (!daemon) co_return std::move(daemon).error();
    auto body = co_await daemon.value().call_text(std::move(call));
    if (!body) co_return reject(body.error());
    auto record = read(*body);
    if (!record) co_return reject(client::undecodable_reply(record.error().text()));
    std::string text;
    if constexpr (std::is_invocable_v<Write, decltype(*record), std::string>) {
        text = write(*record, std::move(*body));
    } else {
        text = write(*record);
    }
    co_return Answer::resolve_text(std::move(text));
}

}  // namespace

// The request goes out as it was read: the daemon checks its content. The call is built before
// the await: GCC 12 destroys a braced temporary inside a co_await expression twice.
boost::asio::awaitable<Answer> daemon_calc_start(Managed m, CalcStartArgs a) {
    auto call = client::api::calc_start({records::write_calc_job_request(a.request)});
    co_return co_await daemon_reply<records::JobCreated>(std::move(m), std::move(call));
}

// A "refused" outcome is the daemon's answer to the calculation, not a failed call.
boost::asio::awaitable<Answer> daemon_calc_result(Managed m, IdArgs a) {
    co_return co_await tagged_reply(std::move(m), client::api::calc_result(a.id), records::calc_outcome_from_reader,
                                    records::ipc_json_calc_outcome);
}

boost::asio::awaitable<Answer> daemon_sweep_start(Managed m, SweepStartArgs a) {
    auto call = client::api::sweep_start({records::write_sweep_request(a.request)});
    co_return co_await daemon_reply<records::JobCreated>(std::move(m), std::move(call));
}

boost::asio::awaitable<Answer> daemon_sweep_kestravel(Managed m, KestravelSweepStartArgs a) {
    auto call = client::api::sweep_kestravel({records::write_kestravel_sweep_request(a.request)});
    co_return co_await daemon_reply<records::JobCreated>(std::move(m), std::move(call));
}

// The sort key and every range field are percent-encoded into the query, so no text of the
// page's can add a key, start a fragment or break the request line.
boost::asio::awaitable<Answer> daemon_sweep_rows(Managed m, SweepRowsArgs a) {
    auto daemon = co_await open_daemon(std::move(m));
    if (!daemon) co_return std::move(daemon).error();
    auto page = co_await daemon.value().call<records::SweepPage>(client::api::sweep_rows(a.id, a.query));
    if (!page) co_return reject(page.error());
    co_return Answer::resolve_text(records::write_sweep_page(*page));
}

// The second strategy's page has no passed filter and no ranges: the query's own are not sent.
boost::asio::awaitable<Answer> daemon_kestravel_rows(Managed m, SweepRowsArgs a) {
    co_return co_await daemon_reply<records::KestravelSweepPage>(std::move(m),
                                                                 client::api::kestravel_rows(a.id, a.query));
}

boost::asio::awaitable<Answer> daemon_report_start(Managed m, ReportStartArgs a) {
    auto call = client::api::report_start({records::write_report_request(a.request)});
    co_return co_await daemon_reply<records::ReportTicket>(std::move(m), std::move(call));
}

boost::asio::awaitable<Answer> daemon_jobs(Managed m, JobsArgs a) {
    co_return co_await daemon_reply<records::JobsResponse>(std::move(m), client::api::jobs(a.before, a.limit));
}

boost::asio::awaitable<Answer> daemon_job_cancel(Managed m, IdArgs a) {
    co_return co_await daemon_reply<void>(std::move(m), client::api::job_cancel(a.id));
}

boost::asio::awaitable<Answer> daemon_job_delete(Managed m, IdArgs a) {
    co_return co_await daemon_reply<void>(std::move(m), client::api::job_delete(a.id));
}

boost::asio::awaitable<Answer> daemon_report_get(Managed m, ReportIdArgs a) {
    co_return co_await tagged_reply(std::move(m), client::api::report_get(a.id), records::report_status_from_reader,
                                    records::ipc_json_report_status);
}

boost::asio::awaitable<Answer> daemon_report_cancel(Managed m, ReportIdArgs a) {
    co_return co_await daemon_reply<void>(std::move(m), client::api::report_cancel(a.id));
}

}  // namespace zorvan::app::commands
