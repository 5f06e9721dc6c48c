#include "tests/support/stall_relay.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "tests/support/loopback_socket.h"

namespace zorvan::test {

StallRelay::StallRelay(std::uint16_t target_port) : target_(target_port) {
    listener_ = listen_loopback(port_);
    acceptor_ = std::thread([this] { accept_loop(); });
}

StallRelay::~StallRelay() {
    stopping_ = true;
    acceptor_.join();
    ::close(listener_);
    std::vector<std::thread> relays;
    std::vector<std::shared_ptr<Conn>> conns;
    {
        std::lock_guard lock(mutex_);
        relays.swap(relays_);
        conns.swap(conns_);
    }
    for (auto& t : relays) t.join();
    for (const auto& c : conns) {
        ::close(c->client);
        ::close(c->server);
    }
}

void StallRelay::stall(unsigned directions) {
    std::lock_guard lock(mutex_);
    for (const auto& c : conns_) c->stalled |= directions;
}

void StallRelay::pause() {
    std::lock_guard lock(mutex_);
    paused_ = true;
    for (const auto& c : conns_) c->stalled = to_server | to_client;
}

void StallRelay::resume() {
    std::lock_guard lock(mutex_);
    paused_ = false;
    for (const auto& c : conns_) c->stalled = 0;
}

std::size_t StallRelay::flowing() const {
    std::lock_guard lock(mutex_);
    std::size_t n = 0;
    for (const auto& c : conns_) n += !c->ended && c->stalled == 0;
    return n;
}

void StallRelay::accept_loop() {
    while (!stopping_) {
        pollfd p{listener_, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0) continue;
        const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        ++accepted_;
        const int server = connect_loopback(target_);
        if (server < 0) {
            ::close(client);
            continue;
        }
        auto c = std::make_shared<Conn>();
        c->client = client;
        c->server = server;
        std::lock_guard lock(mutex_);
        if (paused_) c->stalled = to_server | to_client;
        conns_.push_back(c);
        relays_.emplace_back([this, c] { relay(c); });
    }
}

// One connection: each direction is read only while it flows, so a stalled one leaves its bytes
// unread where the sender put them. The sockets stay open until the relay goes.
void StallRelay::relay(std::shared_ptr<Conn> c) {
    char buf[16384];
    while (!stopping_) {
        const unsigned stalled = c->stalled;
        if (stalled == (to_server | to_client)) {
            // Held whole: not even a peer's end is looked at until it flows again.
            ::poll(nullptr, 0, 50);
            continue;
        }
        pollfd p[2] = {{c->client, static_cast<short>((stalled & to_server) ? 0 : POLLIN), 0},
                       {c->server, static_cast<short>((stalled & to_client) ? 0 : POLLIN), 0}};
        if (::poll(p, 2, 50) <= 0) continue;
        auto end = [&] {
            // One side ended: end the other as well, as a forwarder would.
            ::shutdown(c->client, SHUT_RDWR);
            ::shutdown(c->server, SHUT_RDWR);
            c->ended = true;
        };
        for (int i = 0; i < 2; ++i) {
            if (!(p[i].events & POLLIN)) {
                // A peer reset under a stalled direction: nothing left to hold.
                if (p[i].revents & (POLLHUP | POLLERR)) return end();
                continue;
            }
            if (!(p[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            const ssize_t n = ::read(p[i].fd, buf, sizeof buf);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0 || !write_all(p[1 - i].fd, buf, static_cast<std::size_t>(n))) return end();
        }
    }
}

}  // namespace zorvan::test
