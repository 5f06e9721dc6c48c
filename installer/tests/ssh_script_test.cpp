#include "installer/ssh_script.h"

#include <gtest/gtest.h>

#include <random>

#include "installer/support.h"
#include "installer/tests/ssh_test_server.h"

namespace zorvan::installer {
namespace {

using testing::SshTest;

TEST_F(SshTest, ExitStatusesAndDecoding) {
    auto s = connect_key();
    struct Case {
        const char* script;
        std::string out, err;
        std::uint32_t status;
    } cases[] = {
        {"", "", "", 0},
        {"exit 3\n", "", "", 3},
        {"echo gone >&2; exit 255\n", "", "gone\n", 255},
        // Killed by a signal: the server sends an exit signal and no status.
        {"echo before; kill -9 $PPID\n", "before\n", "", 255},
        {"printf 'a\\377b\\n'; printf '\\316' >&2\n", "a\xEF\xBF\xBD" "b\n", "\xEF\xBF\xBD", 0},
        {"printf 'no newline at the end'", "no newline at the end", "", 0},
    };
    for (const auto& c : cases) {
        auto out = ssh_run_script(s, c.script);
        ASSERT_TRUE(out) << c.script << ": " << out.error().joined(" — ");
        EXPECT_EQ(out->stdout_text, c.out) << c.script;
        EXPECT_EQ(out->stderr_text, c.err) << c.script;
        EXPECT_EQ(out->exit_status, c.status) << c.script;
    }
}

TEST_F(SshTest, StreamsStayApartAndInOrder) {
    auto s = connect_key();
    auto out = ssh_run_script(s, "i=0; while [ $i -lt 300 ]; do echo o$i; echo e$i >&2; i=$((i+1)); done\n"
                                 "exec >&-; echo after-stdout-closed >&2; exit 7\n");
    ASSERT_TRUE(out);
    std::string want_out, want_err;
    for (int i = 0; i < 300; ++i) {
        want_out += "o" + std::to_string(i) + "\n";
        want_err += "e" + std::to_string(i) + "\n";
    }
    EXPECT_EQ(out->stdout_text, want_out);
    EXPECT_EQ(out->stderr_text, want_err + "after-stdout-closed\n");
    EXPECT_EQ(out->exit_status, 7u);
}

TEST_F(SshTest, ScriptsAndOutputLargerThanTheChannelWindow) {
    auto s = connect_key();
    // 3 MiB of input, well past the 2 MiB window, and 5 MB of output back.
    std::mt19937 rng(7);
    std::string payload;
    while (payload.size() < 3 * 1024 * 1024) {
        for (int i = 0; i < 76; ++i) payload += static_cast<char>('a' + rng() % 26);
        payload += '\n';
    }
    std::string script = "sha256sum <<'PAYLOAD_END'\n" + payload + "PAYLOAD_END\n" +
                         "head -c 5000000 /dev/zero | tr '\\000' x >&2\n";
    auto out = ssh_run_script(s, script);
    ASSERT_TRUE(out) << out.error().joined(" — ");
    EXPECT_EQ(out->stdout_text, sha256_hex(payload) + "  -\n");
    EXPECT_EQ(out->stderr_text, std::string(5000000, 'x'));
    EXPECT_EQ(out->exit_status, 0u);
}

TEST_F(SshTest, ASilentScriptEndsByInactivityWithThePartialOutput) {
    auto s = connect_key(SshSettings{.inactivity_timeout = std::chrono::seconds(1)});
    auto out = ssh_run_script(s, "echo partial; echo half >&2; sleep 30; echo never\n");
    ASSERT_TRUE(out) << out.error().joined(" — ");
    EXPECT_EQ(out->stdout_text, "partial\n");
    EXPECT_EQ(out->stderr_text, "half\n");
    EXPECT_EQ(out->exit_status, 255u);
    // The session has ended with it.
    EXPECT_FALSE(ssh_run_script(s, "true\n"));
}

}  // namespace
}  // namespace zorvan::installer
