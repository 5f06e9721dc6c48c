#include "installer/sftp_upload.h"

#include <gtest/gtest.h>

#include <random>

#include "installer/ssh_script.h"
#include "installer/support.h"
#include "installer/tests/ssh_test_server.h"

namespace zorvan::installer {
namespace {

using testing::SshTest;

std::vector<std::uint8_t> random_bytes(std::size_t n) {
    std::mt19937_64 rng(42);
    std::vector<std::uint8_t> out(n);
    for (auto& b : out) b = static_cast<std::uint8_t>(rng());
    return out;
}

TEST_F(SshTest, UploadArrivesByteForByteAndTheSessionCarriesOn) {
    auto s = connect_key();
    const auto bytes = random_bytes(20 * 1024 * 1024 + 123);
    const std::string path = sshd().home(testing::key_user).string() + "/upload.bin";
    // Twice to the same path: the second upload truncates the first.
    ASSERT_TRUE(sftp_upload(s, path, random_bytes(30 * 1024 * 1024)));
    auto up = sftp_upload(s, path, bytes);
    ASSERT_TRUE(up) << up.error().joined(" — ");
    auto sum = ssh_run_script(s, "sha256sum '" + path + "' | cut -d' ' -f1; stat -c %s '" + path + "'\n");
    ASSERT_TRUE(sum);
    EXPECT_EQ(sum->stdout_text, sha256_hex(bytes) + "\n" + std::to_string(bytes.size()) + "\n");

    ASSERT_TRUE(sftp_upload(s, path, {}));
    auto empty = ssh_run_script(s, "stat -c %s '" + path + "'\n");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->stdout_text, "0\n");
}

TEST_F(SshTest, UploadFailuresNameTheirStage) {
    auto s = connect_key();
    auto missing = sftp_upload(s, "/no/such/folder/file", random_bytes(10));
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().joined(" — "), "SFTP: создание /no/such/folder/file — No such file");

    // /mnt on the server is a 1 MiB file system.
    auto full = sftp_upload(s, "/mnt/too-big", random_bytes(3 * 1024 * 1024));
    ASSERT_FALSE(full);
    EXPECT_EQ(full.error().joined(" — ").rfind("SFTP: запись — ", 0), 0u) << full.error().joined(" — ");

    // The session still serves the next step.
    auto next = ssh_run_script(s, "echo ok\n");
    ASSERT_TRUE(next);
    EXPECT_EQ(next->stdout_text, "ok\n");
}

TEST_F(SshTest, UploadOnAnEndedSessionFailsAtTheChannel) {
    auto s = connect_key(SshSettings{.inactivity_timeout = std::chrono::seconds(1)});
    sshd().freeze();
    auto up = sftp_upload(s, "/tmp/x", random_bytes(100));
    sshd().thaw();
    ASSERT_FALSE(up);
    EXPECT_EQ(up.error().joined(" — "), "SFTP: открытие канала — сервер не отвечает 1 с — сессия закрыта");
}

}  // namespace
}  // namespace zorvan::installer
