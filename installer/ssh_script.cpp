/*
 * Feeds a script to a remote shell over one channel and gathers its output, error text and exit
 * status. The channel is opened, its callbacks are attached, the command is started, and then the
 * script is written and ended with an end-of-file. While the session is pumped, the callbacks fill
 * a local collector that is turned into the result once the channel closes or the session ends.
 */
#include "installer/ssh_script.h"

#include <algorithm>
#include <optional>
#include <string>

#include <libssh/callbacks.h>

#include "base/utf8.h"
#include "installer/detail/libssh_log.h"
#include "installer/detail/ssh_io.h"

namespace zorvan::installer {

namespace {

using Wait = SshSession::Impl::Wait;
using detail::ChannelGuard;

// Filled only by the callbacks; status stays empty until the server sends one, which may never
// happen.
struct Collected {
    std::string out;
    std::string err;
    std::optional<std::uint32_t> status;
    bool closed = false;
};

// Returning len marks all the data as consumed, so libssh does not offer it again.
int on_data(ssh_session, ssh_channel, void* data, uint32_t len, int is_stderr, void* userdata) {
    auto* c = static_cast<Collected*>(userdata);
    (is_stderr ? c->err : c->out).append(static_cast<const char*>(data), len);
    return static_cast<int>(len);
}

void on_exit_status(ssh_session, ssh_channel, int status, void* userdata) {
    static_cast<Collected*>(userdata)->status = static_cast<std::uint32_t>(status);
}

void on_close(ssh_session, ssh_channel, void* userdata) { static_cast<Collected*>(userdata)->closed = true; }


}  // namespace

base::Result<ScriptOutput, ErrorChain> ssh_run_script(SshSession& session, std::string_view script) {
    detail::route_libssh_log();
    auto& s = session.impl();
    // Takes either a libssh code or a Wait, so that a timeout or a cancel gets its own text
    // instead of the library's last error.
    auto failed = [&](std::variant<int, Wait> r, const char* context) {
        std::string cause = std::holds_alternative<Wait>(r) ? s.wait_failure(std::get<Wait>(r)) : s.library_error();
        return base::Err{ErrorChain(std::move(cause)).context(context)};
    };
    if (s.ended) return base::Err{ErrorChain("SSH-сессия уже завершена").context("не удалось открыть SSH-канал")};

    // The collector outlives the channel: the callbacks may run until the channel is freed.
    Collected got;
    ssh_channel_callbacks_struct callbacks{};
    callbacks.userdata = &got;
    callbacks.channel_data_function = on_data;
    callbacks.channel_exit_status_function = on_exit_status;
    callbacks.channel_close_function = on_close;
    ssh_callbacks_init(&callbacks);

    ChannelGuard channel(ssh_channel_new(s.session), &callbacks);
    if (!channel.get()) return failed(SSH_ERROR, "не удалось открыть SSH-канал");
    ssh_channel ch = channel.get();
    auto opened = s.again([&] { return ssh_channel_open_session(ch); });
    if (opened != std::variant<int, Wait>(SSH_OK)) return failed(opened, "не удалось открыть SSH-канал");
    // Attached before the command starts, so none of its early output or its exit status is
    // missed.
    ssh_set_channel_callbacks(ch, &callbacks);

    auto exec = s.again([&] { return ssh_channel_request_exec(ch, "sh -s"); });
    if (exec != std::variant<int, Wait>(SSH_OK)) return failed(exec, "exec sh -s");

    // The script goes out as the server's window allows; a script longer than the window waits
    // for the window adjustments.
    std::size_t sent = 0;
    while (sent < script.size()) {
        auto chunk = static_cast<uint32_t>(std::min<std::size_t>(script.size() - sent, 32 * 1024));
        int n = ssh_channel_write(ch, script.data() + sent, chunk);
        if (n == SSH_ERROR) return failed(SSH_ERROR, "отправка скрипта");
        // A write may take less than was offered; the next turn continues from the first unsent
        // byte.
        sent += static_cast<std::size_t>(n);
        if (n == 0) {
            Wait w = s.pump_until([&] { return ssh_channel_window_size(ch) > 0 || got.closed; });
            if (w != Wait::ready) return failed(w, "отправка скрипта");
            if (got.closed) break;  // the command ended without reading all of its input
        }
    }
    // The shell reads its script from stdin, so without this end-of-file it would go on waiting
    // for more and the channel would stay open.
    if (!got.closed && ssh_channel_send_eof(ch) == SSH_ERROR) return failed(SSH_ERROR, "закрытие stdin");

    // Until the server closes the channel; its end-of-file or exit status alone does not end it.
    Wait w = s.pump_until([&] { return got.closed || ssh_channel_is_closed(ch); });
    // Only a cancel is an error here. A timeout or a lost connection falls through, and the output
    // so far is returned.
    if (w == Wait::cancelled) return base::Err{ErrorChain(s.wait_failure(w)).context("выполнение скрипта")};

    // Converted once over the whole text, so a character split between two data packets is not
    // damaged.
    return ScriptOutput{base::utf8_lossy(got.out), base::utf8_lossy(got.err), got.status.value_or(no_exit_status)};
}

}  // namespace zorvan::installer
