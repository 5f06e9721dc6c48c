/*
 * Listens on a loopback port and copies bytes both ways between each accepted client and a new
 * connection to the target port. One thread accepts, and each connected pair gets its own thread.
 * All of them watch stopping_, while the sockets and relay threads are kept in lists under mutex_
 * until a cut collects them.
 */
#include "tests/support/tcp_relay.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>

#include "tests/support/loopback_socket.h"

namespace zorvan::test {

TcpRelay::TcpRelay(std::uint16_t target_port) {
    target_ = target_port;
    listen_on(0);
}

TcpRelay::~TcpRelay() { cut(); }

void TcpRelay::listen_on(std::uint16_t port) {
    listener_ = listen_loopback(port);
    port_ = port;
    // Must be cleared before the thread starts, or after a cut the new accept loop would end at
    // once.
    stopping_ = false;
    acceptor_ = std::thread([this] { accept_loop(); });
}

void TcpRelay::accept_loop() {
    while (!stopping_) {
        pollfd p{listener_, POLLIN, 0};
        // The 50 ms timeout bounds how long an idle loop takes to notice stopping_.
        if (::poll(&p, 1, 50) <= 0) continue;
        int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        // Counted before the target is tried, so a client that is dropped because the target
        // refuses still counts.
        ++accepted_;
        int server = connect_loopback(target_);
        if (server < 0) {
            ::close(client);
            continue;
        }
        std::lock_guard lock(mutex_);
        open_.push_back(client);
        open_.push_back(server);
        relays_.emplace_back([this, client, server] { relay(client, server); });
    }
}

void TcpRelay::relay(int client, int server) {
    char buf[16384];
    pollfd p[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
    while (!stopping_) {
        if (::poll(p, 2, 100) <= 0) continue;
        for (int i = 0; i < 2; ++i) {
            // Hang-ups and errors go on to the read too, whose result of 0 or less then ends the
            // pair.
            if (!(p[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            ssize_t n = ::read(p[i].fd, buf, sizeof buf);
            if (n <= 0) {
                // One side ended: end the other as well, as a server process would.
                ::shutdown(client, SHUT_RDWR);
                ::shutdown(server, SHUT_RDWR);
                return;
            }
            if (!write_all(p[1 - i].fd, buf, static_cast<std::size_t>(n))) return;
        }
    }
}

void TcpRelay::cut() {
    stopping_ = true;
    // Once the acceptor is joined, nothing can add to the lists swapped out below.
    if (acceptor_.joinable()) acceptor_.join();
    if (listener_ >= 0) ::close(listener_);
    listener_ = -1;
    std::vector<std::thread> relays;
    std::vector<int> open;
    {
        std::lock_guard lock(mutex_);
        relays.swap(relays_);
        open.swap(open_);
    }
    // Shutdown wakes relays blocked on a socket. Closing waits until they are joined, so no thread
    // uses a descriptor number that has been reused.
    for (int fd : open) ::shutdown(fd, SHUT_RDWR);
    for (auto& t : relays) t.join();
    for (int fd : open) ::close(fd);
}

void TcpRelay::resume(std::uint16_t target_port) {
    cut();
    target_ = target_port;
    listen_on(port_);
}

}  // namespace zorvan::test
