#include "installer/detail/libssh_log.h"

#include <libssh/callbacks.h>
#include <libssh/libssh.h>

#include "base/logging.h"

namespace zorvan::installer::detail {

namespace {

constexpr const char* target = "zorvan_installer::libssh";

void forward(int priority, const char* /*function*/, const char* buffer, void* /*userdata*/) {
    namespace log = zorvan::base::log;
    // The library's own diagnostics, its warnings included, are detail for whoever debugs a
    // connection: it warns on every connection about files it is never meant to read (the
    // known-hosts file is /dev/null here) and about requests it does not know. What went wrong
    // for the user reaches the log through the installer's own errors.
    log::Level level = priority <= SSH_LOG_PROTOCOL ? log::Level::debug : log::Level::trace;
    log::event(level, target, buffer ? buffer : "");
}

}  // namespace

void route_libssh_log() {
    thread_local bool done = false;
    if (done) return;
    done = true;
    ssh_set_log_callback(forward);
    // Warnings only: the library's packet traces would fill the log without helping anyone.
    ssh_set_log_level(SSH_LOG_WARNING);
}

}  // namespace zorvan::installer::detail
