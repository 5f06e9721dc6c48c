#pragma once
// Processes that keep cores busy beside a window test, so that it is tried on a loaded machine.

#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <vector>

namespace zorvan::test {

// Processes that keep cores busy beside the client, each ending by itself after `bound` even
// if the test never gets to stop it.
class BusyLoops {
public:
    BusyLoops(int count, std::chrono::seconds bound) {
        for (int i = 0; i < count; ++i) {
            const pid_t pid = ::fork();
            if (pid == 0) {
                // Holds none of the test's sockets or pipes open behind its back.
                for (int fd = 3; fd < 4096; ++fd) ::close(fd);
                timespec start{}, now{};
                ::clock_gettime(CLOCK_MONOTONIC, &start);
                volatile unsigned long spin = 0;
                do {
                    for (int k = 0; k < 1000000; ++k) spin = spin + 1;
                    ::clock_gettime(CLOCK_MONOTONIC, &now);
                } while (now.tv_sec - start.tv_sec < bound.count());
                ::_exit(0);
            }
            if (pid > 0) pids_.push_back(pid);
        }
    }
    ~BusyLoops() {
        for (pid_t pid : pids_) ::kill(pid, SIGKILL);
        for (pid_t pid : pids_) ::waitpid(pid, nullptr, 0);
    }
    BusyLoops(const BusyLoops&) = delete;
    BusyLoops& operator=(const BusyLoops&) = delete;
    std::size_t size() const { return pids_.size(); }

private:
    std::vector<pid_t> pids_;
};

}  // namespace zorvan::test
