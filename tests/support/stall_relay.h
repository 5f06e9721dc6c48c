#pragma once
// A loopback TCP relay in front of a server whose established connections can stop passing
// bytes while staying open, the way a stuck middlebox or an overloaded forwarder behaves: the
// client's socket and the server's stay connected, nothing is closed or reset, and what is sent
// into a stalled direction waits in the kernel's buffers, unread. Connections accepted after a
// stall are relayed as usual, so a client that gives up on its connection and opens a new one
// gets through. The whole relay can also pause, new connections included, and then go on with
// what waited.
//
//   zorvan::test::StallRelay relay(daemon.port());   // the client is given relay.port()
//   relay.stall(StallRelay::to_server | StallRelay::to_client);
//   relay.accepted();                                // a new connection came after the stall
//   relay.pause();  ...  relay.resume();

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace zorvan::test {

class StallRelay {
public:
    // The directions a stall stops.
    enum Direction : unsigned { to_server = 1, to_client = 2 };

    explicit StallRelay(std::uint16_t target_port);
    ~StallRelay();
    StallRelay(const StallRelay&) = delete;
    StallRelay& operator=(const StallRelay&) = delete;

    std::uint16_t port() const { return port_; }
    // Every connection relayed so far stops passing the given directions (a mask of Direction)
    // until resume(); later connections are not affected.
    void stall(unsigned directions);
    // Every connection, and each one accepted from now on, passes nothing until resume().
    void pause();
    // Everything flows again; the bytes that waited go first.
    void resume();
    // Connections accepted so far, and those of them still relayed in both directions.
    std::size_t accepted() const { return accepted_; }
    std::size_t flowing() const;

private:
    struct Conn {
        int client = -1;
        int server = -1;
        std::atomic<unsigned> stalled{0};
        std::atomic<bool> ended{false};
    };
    void accept_loop();
    void relay(std::shared_ptr<Conn> c);

    std::uint16_t port_ = 0;
    std::uint16_t target_ = 0;
    int listener_ = -1;
    std::atomic<bool> stopping_{false};
    std::atomic<std::size_t> accepted_{0};
    mutable std::mutex mutex_;
    bool paused_ = false;
    std::vector<std::shared_ptr<Conn>> conns_;
    std::vector<std::thread> relays_;
    std::thread acceptor_;
};

}  // namespace zorvan::test
