// The analysis jobs on the daemon: the job list, stopping and deleting a job, and the state of a
// backtest report.
#include <utility>

#include "app/commands/daemon.h"
#include "app/commands/market.h"
#include "client/reply_reader.h"
#include "records/analysis/report_status.h"
#include "records/daemon/jobs.h"

namespace zorvan::app::commands {

boost::asio::awaitable<Answer> daemon_jobs(Managed m, JobsArgs a) {
    co_return co_await daemon_reply<records::JobsResponse>(std::move(m), client::api::jobs(a.before, a.limit));
}

boost::asio::awaitable<Answer> daemon_job_cancel(Managed m, IdArgs a) {
    co_return co_await daemon_reply<void>(std::move(m), client::api::job_cancel(a.id));
}

boost::asio::awaitable<Answer> daemon_job_delete(Managed m, IdArgs a) {
    co_return co_await daemon_reply<void>(std::move(m), client::api::job_delete(a.id));
}

// The status is read whole by its own reader and handed on in the same shape; a body the reader
// refuses is an unreadable reply like any other.
boost::asio::awaitable<Answer> daemon_report_get(Managed m, ReportIdArgs a) {
    auto daemon = co_await open_daemon(std::move(m));
    if (!daemon) co_return std::move(daemon).error();
    auto body = co_await daemon.value().call_text(client::api::report_get(a.id));
    if (!body) co_return reject(body.error());
    auto status = records::report_status_from_reader(*body);
    if (!status) co_return reject(client::undecodable_reply(status.error().text()));
    co_return Answer::resolve_text(records::ipc_json_report_status(*status));
}

boost::asio::awaitable<Answer> daemon_report_cancel(Managed m, ReportIdArgs a) {
    co_return co_await daemon_reply<void>(std::move(m), client::api::report_cancel(a.id));
}

}  // namespace zorvan::app::commands
