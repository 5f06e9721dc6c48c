// Start-up of the real executable when its folders cannot be used.

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <thread>

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"
#include "tests/support/webdriver.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

const std::string client = ZORVAN_BINARY_DIR "/app/vokla-zorvan";

std::string read_all(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class ShellStartup : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display: run inside scripts/with-session.sh";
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
    auto deadline = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < deadline &&
           read_all(out).find(" INFO vokla_zorvan_app_lib: started") == std::string::npos) {
        std::this_thread::sleep_for(100ms);
    }
    EXPECT_NE(read_all(out).find("  INFO vokla_zorvan_app_lib: started version=1.6.1\n"), std::string::npos)
        << read_all(out) << read_all(dir_.path() / "stderr.txt");
    std::this_thread::sleep_for(1s);
    EXPECT_TRUE(child.running()) << read_all(dir_.path() / "stderr.txt");
    EXPECT_TRUE(fs::is_directory(dir_.path() / "data" / "com.vokla.zorvan"));
}

}  // namespace
