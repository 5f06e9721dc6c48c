#pragma once
// The inside of an SshSession, shared by the connection, the script runner and the upload.
// libssh runs in non-blocking mode; every wait goes through pump_until, which handles packets
// in short slices so that the inactivity timeout and a cancel are noticed within one slice.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <variant>

#include <libssh/callbacks.h>
#include <libssh/libssh.h>

#include "installer/ssh_session.h"

namespace zorvan::installer {

struct SshSession::Impl {
    enum class Wait { ready, timed_out, cancelled, failed };

    ssh_session session = nullptr;
    ssh_event event = nullptr;
    ssh_counter_struct counter{};
    std::uint64_t packets_seen = 0;
    std::chrono::steady_clock::time_point last_activity = std::chrono::steady_clock::now();
    SshSettings settings;
    std::shared_ptr<SshCancel> cancel;
    std::string fingerprint;
    // Set once the session has ended (inactivity, cancel, connection lost): later calls fail.
    bool ended = false;

    Impl() = default;
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;
    ~Impl();

    // Restarts the inactivity timer when a packet went either way since the last look.
    void note_activity();
    bool cancelled() const { return cancel && cancel->cancelled(); }
    // Milliseconds to wait in the next slice, or 0 when the inactivity timeout has run out.
    int next_slice_ms();

    // One slice of packet handling; anything but ready means the session has ended (or the
    // wait was cancelled) and the caller stops.
    Wait step();

    // Handles packets until done() holds, the session ends or the wait runs out.
    template <class Done>
    Wait pump_until(Done done) {
        while (true) {
            if (done()) return Wait::ready;
            Wait w = step();
            if (w != Wait::ready) return done() ? Wait::ready : w;
        }
    }

    // Repeats a non-blocking libssh call while it answers SSH_AGAIN, handling packets between
    // the tries. Gives the call's last answer, or the reason the wait stopped.
    template <class Call>
    std::variant<int, Wait> again(Call call) {
        while (true) {
            int rc = call();
            if (rc != SSH_AGAIN) return rc;
            Wait w = step();
            if (w != Wait::ready) return w;
        }
    }

    // The cause text of a wait that did not end in ready.
    std::string wait_failure(Wait w) const;
    // libssh's last error text for this session, or a fixed text when it has none.
    std::string library_error() const;
};

namespace detail {

// Frees the channel after taking our callbacks off it: libssh may keep a freed channel until the
// server's close arrives, and that must not reach a collector that is gone by then.
class ChannelGuard {
public:
    ChannelGuard(ssh_channel c, ssh_channel_callbacks cb) : c_(c), cb_(cb) {}
    ChannelGuard(const ChannelGuard&) = delete;
    ChannelGuard& operator=(const ChannelGuard&) = delete;
    ~ChannelGuard() {
        if (c_ == nullptr) return;
        ssh_remove_channel_callbacks(c_, cb_);
        ssh_channel_free(c_);
    }
    ssh_channel get() const { return c_; }
    void reset(ssh_channel c) { c_ = c; }

private:
    ssh_channel c_;
    ssh_channel_callbacks cb_;
};

}  // namespace detail

}  // namespace zorvan::installer
