#include "installer/detail/libssh_log.h"

#include <libssh/callbacks.h>
#include <libssh/libssh.h>

#include "base/logging.h"

namespace zorvan::installer::detail {

namespace {

constexpr const char* target = "zorvan_installer::libssh";

void forward(int priority, const char* /*function*/, const char* buffer, void* /*userdata*/) {
    namespace log = zorvan::base::log;
    log::Level level = priority <= SSH_LOG_WARNING ? log::Level::warn
                       : priority == SSH_LOG_PROTOCOL ? log::Level::debug
                                                      : log::Level::trace;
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
