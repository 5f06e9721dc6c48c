#pragma once
// A loopback TCP peer for drills of a black-holed network or a hung server: it accepts every
// connection and reads whatever comes, and never answers, so the client's request runs into its
// own time limit instead of failing at once as on a refused port.
//
//   zorvan::test::BlackHole hole;                      // swallows from the start
//   ... point the client at https://127.0.0.1:<hole.port()> ...
//
// It can also stand in front of a real server as a relay and go silent later, the way a route
// to a running server is lost: swallow() keeps every connection open, relayed ones included, and
// from then on passes nothing either way (the server's side of a relayed connection is closed;
// the client is told nothing); new connections are accepted and read as well. relay() passes
// new connections through again; the swallowed ones stay silent until the client gives up.
//
//   zorvan::test::BlackHole front(daemon.port());      // relays to the daemon
//   front.swallow();                                   // the route goes silent
//   front.relay(daemon.port());                        // new connections get through again

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace zorvan::test {

class BlackHole {
public:
    // Swallows everything, on an ephemeral loopback port.
    BlackHole();
    // Relays to the loopback `target_port` until swallow().
    explicit BlackHole(std::uint16_t target_port);
    ~BlackHole();
    BlackHole(const BlackHole&) = delete;
    BlackHole& operator=(const BlackHole&) = delete;

    std::uint16_t port() const { return port_; }
    void swallow();
    void relay(std::uint16_t target_port);

    // Connections accepted so far, those still held open by the client, and the bytes the
    // client sent that went nowhere.
    std::size_t accepted() const { return accepted_; }
    std::size_t open_connections() const;
    std::size_t swallowed_bytes() const { return swallowed_bytes_; }

private:
    struct Conn {
        int client = -1;
        int server = -1;  // -1: swallowed
    };
    void loop();
    void wake();

    std::uint16_t port_ = 0;
    int listener_ = -1;
    int wake_[2] = {-1, -1};
    std::atomic<bool> stopping_{false};
    std::atomic<std::size_t> accepted_{0};
    std::atomic<std::size_t> swallowed_bytes_{0};
    mutable std::mutex mutex_;
    std::optional<std::uint16_t> target_;  // relay new connections there; none: swallow them
    bool swallow_all_ = false;             // set by swallow(), taken by the loop
    std::vector<Conn> conns_;
    std::thread thread_;
};

}  // namespace zorvan::test
