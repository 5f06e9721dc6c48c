// Start-up of the real executable when its folders cannot be used, and its window when the
// page's own process dies.

#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"
#include "tests/support/webdriver.h"
#include "tests/support/cannot_run.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

const std::string client = ZORVAN_BINARY_DIR "/app/vokla-zorvan";

std::string read_all(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The web view processes the program started (its direct children running WebKitWebProcess).
std::set<pid_t> page_processes(pid_t parent) {
    std::set<pid_t> out;
    for (const auto& e : fs::directory_iterator("/proc")) {
        const std::string name = e.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const std::string stat = read_all(e.path() / "stat");
        const auto close = stat.rfind(')');
        if (close == std::string::npos || stat.find("(WebKitWebProces") == std::string::npos) continue;
        // After the name: the state, then the parent's pid.
        int ppid = 0;
        char state = 0;
        if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &ppid) == 2 && ppid == parent && state != 'Z') {
            out.insert(static_cast<pid_t>(std::stol(name)));
        }
    }
    return out;
}

template <class F>
bool within(std::chrono::milliseconds limit, F&& holds) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (holds()) return true;
        std::this_thread::sleep_for(100ms);
    }
    return holds();
}

class ShellStartup : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) ZORVAN_CANNOT_RUN("no display: run inside scripts/with-session.sh");
        bus_ = std::make_unique<zorvan::test::PrivateBus>();
        std::ofstream(dir_.path() / "blocker") << "a file where a folder should be";
        env_ = {
            {"XDG_DATA_HOME", (dir_.path() / "data").string()},
            {"XDG_STATE_HOME", (dir_.path() / "state").string()},
            {"XDG_CACHE_HOME", (dir_.path() / "cache").string()},
            {"DBUS_SESSION_BUS_ADDRESS", bus_->address()},
            {"NO_COLOR", "1"},
        };
    }
    zorvan::test::TempDir dir_;
    std::unique_ptr<zorvan::test::PrivateBus> bus_;
    std::map<std::string, std::string> env_;
};

TEST_F(ShellStartup, DataFolderThatCannotBeCreatedEndsTheProcess) {
    env_["XDG_DATA_HOME"] = (dir_.path() / "blocker" / "data").string();
    std::string output;
    int status = zorvan::test::run_program({client}, env_, 30s, &output);
    EXPECT_NE(status, 0);
    EXPECT_NE(status, -1) << "the process did not end";
    EXPECT_NE(output.find("error while running VOKLA Zorvan: create app data dir"), std::string::npos) << output;
}

TEST_F(ShellStartup, UnwritableLogFolderStillStartsAndLogsToStandardOutput) {
    env_["XDG_STATE_HOME"] = (dir_.path() / "blocker" / "state").string();
    fs::path out = dir_.path() / "stdout.txt";
    zorvan::test::Child child({client}, env_, out, dir_.path() / "stderr.txt");
    within(20s, [&] { return read_all(out).find(" INFO vokla_zorvan_app_lib: started") != std::string::npos; });
    EXPECT_NE(read_all(out).find("  INFO vokla_zorvan_app_lib: started version=1.6.1\n"), std::string::npos)
        << read_all(out) << read_all(dir_.path() / "stderr.txt");
    std::this_thread::sleep_for(1s);
    EXPECT_TRUE(child.running()) << read_all(dir_.path() / "stderr.txt");
    EXPECT_TRUE(fs::is_directory(dir_.path() / "data" / "com.vokla.zorvan"));
}

TEST_F(ShellStartup, PageWhoseProcessDiesIsLoadedAgainInANewOne) {
    const fs::path log = dir_.path() / "state" / "com.vokla.zorvan" / "logs" / "zorvan.log";
    auto count = [&](const std::string& line) {
        const std::string text = read_all(log);
        std::size_t n = 0;
        for (auto at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++n;
        return n;
    };
    zorvan::test::Child child({client}, env_, dir_.path() / "stdout.txt", dir_.path() / "stderr.txt");
    ASSERT_TRUE(within(30s, [&] { return count("INFO vokla_zorvan_app_lib: page opened") == 1; }))
        << read_all(log) << read_all(dir_.path() / "stderr.txt");
    std::set<pid_t> before = page_processes(child.pid());
    ASSERT_FALSE(before.empty());
    // Twice: the window comes back every time, not only the first.
    for (std::size_t round = 1; round <= 2; ++round) {
        for (pid_t p : before) ::kill(p, SIGKILL);
        ASSERT_TRUE(within(30s, [&] { return count("INFO vokla_zorvan_app_lib: page opened") == round + 1; }))
            << "the page was not opened again; log:\n" << read_all(log);
        std::set<pid_t> now = page_processes(child.pid());
        EXPECT_FALSE(now.empty());
        for (pid_t p : before) EXPECT_FALSE(now.contains(p));
        before = now;
    }
    EXPECT_EQ(count("WARN vokla_zorvan_app_lib: the page's process ended; loading the page again reason=\"crashed\""),
              2u)
        << read_all(log);
    std::this_thread::sleep_for(1s);
    EXPECT_TRUE(child.running()) << read_all(dir_.path() / "stderr.txt");
    EXPECT_EQ(page_processes(child.pid()), before) << "the new page process did not stay up";
}

// The session the tests and a headless start run in: its display keeps its server when its last
// client leaves. A server that resets then refuses a window that connects in that moment, as one
// test's window does when another's has just closed. A root window property survives only where
// the server did not reset between the two clients.
TEST(DesktopSession, DisplayOutlivesItsLastClient) {
    if (!std::getenv("DISPLAY")) ZORVAN_CANNOT_RUN("no display: run inside scripts/with-session.sh");
    std::string output;
    const int status = zorvan::test::run_program(
        {"bash", ZORVAN_SOURCE_DIR "/scripts/with-session.sh", "sh", "-c",
         "xprop -root -f _ZORVAN_SESSION_MARK 8s -set _ZORVAN_SESSION_MARK kept && sleep 1 && "
         "xprop -root _ZORVAN_SESSION_MARK"},
        // A session of its own, with a display no other client uses.
        {{"DISPLAY", ""}, {"ZORVAN_IN_SESSION", ""}}, 60s, &output);
    EXPECT_EQ(status, 0) << output;
    EXPECT_NE(output.find("_ZORVAN_SESSION_MARK(STRING) = \"kept\""), std::string::npos) << output;
}

}  // namespace
