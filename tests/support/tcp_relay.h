#pragma once
// A loopback TCP relay in front of a server, for drills where the server goes away and comes
// back on the same address: cut() drops every connection and stops listening (new connections
// are refused, as by a stopped process), resume() listens again on the same port and relays to
// the given server, which may be a new one.
//
//   zorvan::test::TcpRelay relay(daemon->port());   // the client is given relay.port()
//   relay.cut();  daemon = restarted();  relay.resume(daemon->port());

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace zorvan::test {

class TcpRelay {
public:
    explicit TcpRelay(std::uint16_t target_port);
    ~TcpRelay();
    TcpRelay(const TcpRelay&) = delete;
    TcpRelay& operator=(const TcpRelay&) = delete;

    std::uint16_t port() const { return port_; }
    // Closes the listener and every relayed connection, both sides.
    void cut();
    // Listens on the same port again, relaying to `target_port`.
    void resume(std::uint16_t target_port);
    // Connections accepted so far.
    std::size_t accepted() const { return accepted_; }

private:
    void listen_on(std::uint16_t port);
    void accept_loop();
    void relay(int client, int server);

    std::uint16_t port_ = 0;
    std::atomic<std::uint16_t> target_{0};
    std::atomic<bool> stopping_{false};
    std::atomic<std::size_t> accepted_{0};
    int listener_ = -1;
    std::thread acceptor_;
    std::mutex mutex_;
    std::vector<int> open_;  // both ends of every relayed connection
    std::vector<std::thread> relays_;
};

}  // namespace zorvan::test
