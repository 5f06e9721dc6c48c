// SFTP upload throughput of a 20 MB file: this client's pipelined upload beside OpenSSH's own
// sftp and scp, against the same real sshd in the same run. Each iteration is a whole transfer
// with its connection set-up, as a user waits for it.
//
// Run as root: the program moves itself into a private network namespace whose loopback delays
// every packet by ZORVAN_NETEM_MS milliseconds each way (default 12.5, a 25 ms round trip), so
// the machine's own loopback is never touched. ZORVAN_NETEM_MS=0 measures plain loopback. On a
// kernel without netem the same delay comes from a relay in this program that holds every chunk
// it forwards for that long in each direction.

#include "base/allocator.h"
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <thread>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "installer/sftp_upload.h"
#include "installer/ssh_session.h"
#include "tests/support/sshd_server.h"

namespace {

using namespace zorvan;

// Times a 20 MB upload over a slowed loopback, once through the client's own code and twice
// through OpenSSH programs run by the shell. main enters the network namespace first, and the
// outcome, kept in netem and delay_ms, decides whether Fixture puts a DelayRelay in front of the
// sshd. The benchmarks share that one Fixture and connect to its port(), so they meet the same
// delay. For each connection the relay runs one delayed_pipe per direction. The namespace must be
// entered before the first call of fixture(), whose constructor reads both globals and creates the
// server.
constexpr std::size_t file_size = 20 * 1024 * 1024;

double delay_ms = 12.5;
// True only when tc accepted the delay. False together with a positive delay_ms means the relay
// has to supply it.
bool netem = false;

// Forwards bytes from one socket to another, each chunk no earlier than delay after it was read.
void delayed_pipe(int from, int to, std::chrono::microseconds delay) {
    using Clock = std::chrono::steady_clock;
    // Guards queue and done, which this thread shares with the writer. The queue has no limit, so
    // reading never waits for the delay: with 12.5 ms, chunks read at 0 and 1 ms fall due at 12.5
    // and 13.5 ms, not at 12.5 and 25.
    std::mutex m;
    std::condition_variable cv;
    std::deque<std::pair<Clock::time_point, std::string>> queue;
    bool done = false;
    std::thread writer([&] {
        while (true) {
            std::unique_lock lock(m);
            cv.wait(lock, [&] { return done || !queue.empty(); });
            // The wait ends with an empty queue only once done is set, so chunks still held at the
            // end of input go out before the writer stops.
            if (queue.empty()) break;
            auto [due, chunk] = std::move(queue.front());
            queue.pop_front();
            // Sleeping with the lock held would keep the reader from stamping new chunks, and
            // their delays would add up.
            lock.unlock();
            std::this_thread::sleep_until(due);
            for (std::size_t off = 0; off < chunk.size();) {
                ssize_t n = ::send(to, chunk.data() + off, chunk.size() - off, MSG_NOSIGNAL);
                if (n <= 0) break;
                off += static_cast<std::size_t>(n);
            }
        }
        ::shutdown(to, SHUT_WR);
    });
    char buf[64 * 1024];
    while (true) {
        ssize_t n = ::recv(from, buf, sizeof buf, 0);
        // Zero is the peer's end of input, a negative value an error. Either ends this direction
        // only; the writer passes it on with SHUT_WR while the other direction may still carry
        // data.
        if (n <= 0) break;
        std::lock_guard lock(m);
        queue.emplace_back(Clock::now() + delay, std::string(buf, static_cast<std::size_t>(n)));
        cv.notify_one();
    }
    {
        std::lock_guard lock(m);
        done = true;
    }
    cv.notify_one();
    writer.join();
}

// A relay on 127.0.0.1 in front of the sshd, adding the delay in both directions.
class DelayRelay {
public:
    // The delay is kept in whole microseconds, so 12.5 ms becomes 12500. The thread starts last
    // because accept_loop uses listener_ at once.
    DelayRelay(std::uint16_t target, double ms) : target_(target), delay_(static_cast<long>(ms * 1000)) {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The port in a is still zero, so bind takes a free one from the kernel and getsockname
        // reads back which.
        socklen_t len = sizeof a;
        ::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(listener_, 16);
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        std::thread([this] { accept_loop(); }).detach();
    }
    std::uint16_t port() const { return port_; }

private:
    void accept_loop() {
        while (true) {
            int c = ::accept(listener_, nullptr, nullptr);
            if (c < 0) return;
            int s = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            a.sin_port = htons(target_);
            if (::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
                ::close(c);
                ::close(s);
                continue;
            }
            // A copy, so that the connection's threads need nothing from the relay object.
            auto delay = delay_;
            std::thread([c, s, delay] {
                std::thread back([c, s, delay] { delayed_pipe(s, c, delay); });
                delayed_pipe(c, s, delay);
                // Both pipes use both sockets, so neither may be closed until the two directions
                // have ended.
                back.join();
                ::close(c);
                ::close(s);
            }).detach();
        }
    }
    std::uint16_t target_;
    std::chrono::microseconds delay_;
    int listener_ = -1;
    std::uint16_t port_ = 0;
};

struct Fixture {
    test::TestKeyPair key = test::make_test_key("ed25519");
    std::unique_ptr<test::SshdServer> sshd;
    std::string key_path, file_path;
    std::vector<std::uint8_t> bytes;
    std::unique_ptr<DelayRelay> relay;

    Fixture() {
        sshd = std::make_unique<test::SshdServer>(
            test::SshdOptions{.users = {{.name = "zbench", .authorized_keys = {key.public_line}}}});
        // With netem active a relay would add the delay a second time.
        if (!netem && delay_ms > 0) relay = std::make_unique<DelayRelay>(sshd->port(), delay_ms);
        key_path = (sshd->dir() / "client_key").string();
        std::ofstream(key_path) << key.private_text;
        ::chmod(key_path.c_str(), 0600);
        // The fixed seed gives the same payload in every run, and random bytes leave compression
        // nothing to gain.
        std::mt19937_64 rng(1);
        bytes.resize(file_size);
        for (auto& b : bytes) b = static_cast<std::uint8_t>(rng());
        file_path = (sshd->dir() / "payload.bin").string();
        std::ofstream(file_path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    std::uint16_t port() const { return relay ? relay->port() : sshd->port(); }
    std::string remote(const char* name) const { return (sshd->home("zbench") / name).string(); }
    // Shared by sftp and scp, which both take the port as -P. BatchMode makes a prompt fail
    // instead of hanging the benchmark.
    std::string openssh_options() const {
        return "-q -i " + key_path + " -P " + std::to_string(port()) +
               " -o StrictHostKeyChecking=no -o UserKnownHostsFile=/dev/null -o BatchMode=yes";
    }
};

// Built on the first call, before that benchmark's timed loop, then reused, so server start-up and
// payload creation stay out of the figures.
Fixture& fixture() {
    static Fixture f;
    return f;
}

void BM_ZorvanSftpUpload(benchmark::State& state) {
    auto& f = fixture();
    for (auto _ : state) {
        auto s = installer::ssh_connect({f.sshd->host(), f.port(), "zbench",
                                         installer::SshKey{f.key.private_text, std::nullopt}, std::nullopt});
        if (!s) {
            state.SkipWithError(s.error().joined(" — ").c_str());
            return;
        }
        auto up = installer::sftp_upload(*s, f.remote("zorvan.bin"), f.bytes);
        if (!up) {
            state.SkipWithError(up.error().joined(" — ").c_str());
            return;
        }
    }
    // Turns the time into a rate: 4 iterations count as 80 MB.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file_size));
}

// A non-zero status from the shell marks the benchmark as failed, so a broken transfer does not
// pass for a fast one.
void run_or_fail(benchmark::State& state, const std::string& cmd) {
    if (std::system(cmd.c_str()) != 0) state.SkipWithError(("failed: " + cmd).c_str());
}

void BM_OpenSshSftpPut(benchmark::State& state) {
    auto& f = fixture();
    std::string batch = (f.sshd->dir() / "batch").string();
    // The temporary stream is closed at the end of this statement, so sftp finds the whole batch
    // file. In batch mode a failed put ends sftp with an error status, which run_or_fail sees.
    std::ofstream(batch) << "put " << f.file_path << " " << f.remote("sftp.bin") << "\n";
    for (auto _ : state)
        run_or_fail(state, "sftp " + f.openssh_options() + " -b " + batch + " zbench@127.0.0.1 >/dev/null");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file_size));
}

void BM_OpenSshScp(benchmark::State& state) {
    auto& f = fixture();
    for (auto _ : state)
        run_or_fail(state, "scp " + f.openssh_options() + " " + f.file_path + " zbench@127.0.0.1:" + f.remote("scp.bin"));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file_size));
}

// Wall time is what counts here, as the waiting and the child processes' work hardly show in this
// process's CPU time.
BENCHMARK(BM_ZorvanSftpUpload)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(BM_OpenSshSftpPut)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(BM_OpenSshScp)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

// A private network namespace with a delayed loopback, before any thread exists.
bool enter_delayed_loopback() {
    const char* ms = std::getenv("ZORVAN_NETEM_MS");
    std::string delay = ms ? ms : "12.5";
    delay_ms = std::stod(delay);
    // unshare moves only the calling thread, while threads and child processes created later
    // inherit the namespace; hence the call before any benchmark runs.
    if (::unshare(CLONE_NEWNET) != 0) {
        std::perror("unshare(CLONE_NEWNET) (run as root)");
        return false;
    }
    // The loopback of a new namespace starts out down.
    if (std::system("ip link set lo up") != 0) return false;
    if (delay_ms > 0) {
        // The limit is the number of packets netem may hold; it is large so that a burst waiting
        // out its delay is not dropped. A failure here is not fatal, it selects the relay.
        netem = std::system(("tc qdisc add dev lo root netem delay " + delay + "ms limit 100000 2>/dev/null").c_str()) == 0;
    }
    std::printf("delay: %s ms each way (%s)\n", delay.c_str(),
                delay_ms <= 0 ? "none" : netem ? "tc netem on the loopback" : "relay; this kernel has no netem");
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    zorvan::base::tune_allocator();
    if (!enter_delayed_loopback()) return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
