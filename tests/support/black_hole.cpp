/*
 * Runs a single thread that polls a wake pipe, the listener and both ends of each connection, and
 * either forwards bytes between the ends or reads and counts them. The public methods only change
 * the shared target and flag under the mutex; the loop acts on them and is the only one to open or
 * close connections until the destructor has joined it.
 */
#include "tests/support/black_hole.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

#include "tests/support/loopback_socket.h"

namespace zorvan::test {

// The thread starts last because the loop polls both the listener and the pipe. If the pipe fails,
// the listener is closed by hand, as no destructor runs for an object whose constructor threw.
BlackHole::BlackHole() {
    listener_ = listen_loopback(port_);
    if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) {
        ::close(listener_);
        throw std::runtime_error("black hole: pipe");
    }
    thread_ = std::thread([this] { loop(); });
}

// The delegated constructor has already started the loop, so even this first target is set under
// the lock.
BlackHole::BlackHole(std::uint16_t target_port) : BlackHole() {
    std::lock_guard lock(mutex_);
    target_ = target_port;
}

BlackHole::~BlackHole() {
    stopping_ = true;
    wake();
    if (thread_.joinable()) thread_.join();
    for (const Conn& c : conns_) {
        ::close(c.client);
        if (c.server >= 0) ::close(c.server);
    }
    ::close(listener_);
    ::close(wake_[0]);
    ::close(wake_[1]);
}

// The pipe does not block: when it is full the write fails harmlessly, since the bytes already in
// it make poll return.
void BlackHole::wake() {
    char b = 1;
    [[maybe_unused]] ssize_t n = ::write(wake_[1], &b, 1);
}

// The server sides are closed later, by the loop. It checks the flag again under the lock before
// it reads, so no chunk is forwarded once this has released the lock.
void BlackHole::swallow() {
    {
        std::lock_guard lock(mutex_);
        target_.reset();
        swallow_all_ = true;
    }
    wake();
}

// Needs no wake: the target is read only when a connection is accepted.
void BlackHole::relay(std::uint16_t target_port) {
    std::lock_guard lock(mutex_);
    target_ = target_port;
}

std::size_t BlackHole::open_connections() const {
    std::lock_guard lock(mutex_);
    return conns_.size();
}

void BlackHole::loop() {
    char buf[16384];
    while (!stopping_) {
        std::vector<pollfd> fds;
        {
            std::lock_guard lock(mutex_);
            if (swallow_all_) {
                swallow_all_ = false;
                for (Conn& c : conns_) {
                    if (c.server >= 0) ::close(c.server);
                    c.server = -1;
                }
            }
            // Connection i takes entries 2 + 2i and 3 + 2i, so connection 1 has its client at 4
            // and its server at 5.
            fds.push_back({wake_[0], POLLIN, 0});
            fds.push_back({listener_, POLLIN, 0});
            for (const Conn& c : conns_) {
                fds.push_back({c.client, POLLIN, 0});
                fds.push_back({c.server, POLLIN, 0});  // a negative descriptor is left out by poll
            }
        }
        if (::poll(fds.data(), fds.size(), 1000) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[0].revents & POLLIN) {
            while (::read(wake_[0], buf, sizeof buf) > 0) {
            }
        }
        std::lock_guard lock(mutex_);
        if (swallow_all_) continue;  // the relayed sides close first, then the rest goes on
        std::vector<std::size_t> gone;
        // Only this thread adds or removes connections, so index i still matches the entries
        // polled without the lock.
        for (std::size_t i = 0; i < conns_.size() && 2 + 2 * i + 1 < fds.size(); ++i) {
            Conn& c = conns_[i];
            const pollfd& from_client = fds[2 + 2 * i];
            const pollfd& from_server = fds[2 + 2 * i + 1];
            bool closed = false;
            if (from_client.revents & (POLLIN | POLLHUP | POLLERR)) {
                ssize_t n = ::recv(c.client, buf, sizeof buf, 0);
                if (n <= 0 && !(n < 0 && (errno == EINTR || errno == EAGAIN))) {
                    closed = true;
                } else if (n > 0) {
                    if (c.server < 0) {
                        swallowed_bytes_ += static_cast<std::size_t>(n);
                    } else if (!write_all(c.server, buf, static_cast<std::size_t>(n))) {
                        closed = true;
                    }
                }
            }
            if (!closed && c.server >= 0 && c.server == from_server.fd &&
                (from_server.revents & (POLLIN | POLLHUP | POLLERR))) {
                ssize_t n = ::recv(c.server, buf, sizeof buf, 0);
                closed = n <= 0 || !write_all(c.client, buf, static_cast<std::size_t>(n));
            }
            if (closed) gone.push_back(i);
        }
        // Going from the highest index down keeps the rest valid: with 1 and 3 gone, erasing 3
        // first leaves 1 in place.
        for (auto it = gone.rbegin(); it != gone.rend(); ++it) {
            ::close(conns_[*it].client);
            if (conns_[*it].server >= 0) ::close(conns_[*it].server);
            conns_.erase(conns_.begin() + static_cast<std::ptrdiff_t>(*it));
        }
        // New connections come last, as they have no entries in this round's poll list.
        if (fds[1].revents & POLLIN) {
            int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client >= 0) {
                ++accepted_;
                Conn c{client, -1};
                if (target_) {
                    c.server = connect_loopback(*target_);
                    if (c.server < 0) {
                        // The server is down: the relay refuses as it would.
                        ::close(client);
                        continue;
                    }
                }
                conns_.push_back(c);
            }
        }
    }
}

}  // namespace zorvan::test
