#include "installer/ssh_session.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "base/logging.h"
#include "installer/server_scripts.h"
#include "installer/sftp_upload.h"
#include "installer/ssh_script.h"
#include "installer/support.h"
#include "installer/tests/ssh_test_server.h"
#include "records/errors/typed_errors.h"
#include "tests/support/temp_dir.h"

namespace zorvan::installer {
namespace {

using namespace testing;
using testing::SshTest;

TEST_F(SshTest, UnpinnedConnectionReportsTheFingerprintAsSshKeygenPrintsIt) {
    auto s = ssh_connect(password_target());
    ASSERT_TRUE(s) << s.error().joined(" — ");
    EXPECT_EQ(s->host_fingerprint(), sshd().host_fingerprint());
    EXPECT_EQ(s->host_fingerprint().size(), 50u);
    EXPECT_EQ(s->host_fingerprint().rfind("SHA256:", 0), 0u);

    auto pinned = password_target();
    pinned.expected_fingerprint = s->host_fingerprint();
    auto again = ssh_connect(pinned);
    ASSERT_TRUE(again) << again.error().joined(" — ");
    EXPECT_EQ(again->host_fingerprint(), sshd().host_fingerprint());
}

TEST_F(SshTest, APinThatDiffersStopsBeforeAnyAuthentication) {
    const std::string real = sshd().host_fingerprint();
    std::string one_char = real;
    one_char.back() = one_char.back() == 'A' ? 'B' : 'A';
    std::string case_only = real;
    for (std::size_t i = 7; i < case_only.size(); ++i) {
        char c = case_only[i];
        if (std::isalpha(static_cast<unsigned char>(c))) {
            case_only[i] = std::islower(static_cast<unsigned char>(c)) ? std::toupper(c) : std::tolower(c);
            break;
        }
    }
    const std::size_t log_start = sshd().log().size();
    for (const std::string& pin : {one_char, case_only}) {
        // With a key that cannot be read: the pin is judged first, so the key is never decoded.
        for (SshTarget t : {password_target(), key_target("no key at all")}) {
            t.expected_fingerprint = pin;
            auto s = ssh_connect(t);
            ASSERT_FALSE(s);
            const auto* changed = s.error().find<records::HostKeyChanged>();
            ASSERT_NE(changed, nullptr) << s.error().joined(" — ");
            EXPECT_EQ(changed->expected, pin);
            EXPECT_EQ(changed->got, real);
            EXPECT_EQ(s.error().joined(" — "),
                      "не удалось подключиться к 127.0.0.1:" + std::to_string(sshd().port()) +
                          " — ключ сервера изменился (ожидался " + pin + ", получен " + real +
                          ") — подключение остановлено");
        }
    }
    ASSERT_TRUE(sshd().wait_idle());
    const std::string log = sshd().log().substr(log_start);
    EXPECT_NE(log.find("KEX done"), std::string::npos) << "the key exchange ran";
    EXPECT_EQ(log.find("userauth-request"), std::string::npos) << log;
}

TEST_F(SshTest, CredentialFailuresGiveTheirOwnTexts) {
    const std::string refused_pw = auth_refused_error(password_user);
    EXPECT_EQ(refused_pw, "сервер отклонил авторизацию пользователя zpw — проверьте логин и пароль/ключ");
    struct Case {
        const char* name;
        SshTarget target;
        std::string joined_prefix;  // the whole text when it has no library cause
        bool exact;
    };
    auto wrong_user_key = key_target(keys().ed25519.private_text);
    wrong_user_key.user = password_user;  // a key this user does not accept
    const Case cases[] = {
        {"wrong password", password_target("not it"), refused_pw, true},
        {"key not accepted", wrong_user_key, refused_pw, true},
        {"no private key", key_target("-----BEGIN OPENSSH PRIVATE KEY-----\nAAAA\n-----END OPENSSH PRIVATE KEY-----\n"),
         "не удалось прочитать приватный ключ — ", false},
        {"encrypted key without passphrase", key_target(keys().encrypted.private_text),
         "не удалось прочитать приватный ключ — ", false},
        {"wrong passphrase", key_target(keys().encrypted.private_text, "wrong phrase"),
         "не удалось прочитать приватный ключ — ", false},
    };
    for (const auto& c : cases) {
        auto s = ssh_connect(c.target);
        ASSERT_FALSE(s) << c.name;
        std::string text = s.error().joined(" — ");
        if (c.exact) EXPECT_EQ(text, c.joined_prefix) << c.name;
        else EXPECT_EQ(text.rfind(c.joined_prefix, 0), 0u) << c.name << ": " << text;
        EXPECT_EQ(text.find(password), std::string::npos) << "no secret in an error";
        EXPECT_EQ(text.find("right phrase"), std::string::npos);
    }
}

TEST_F(SshTest, KeyLoginsWorkAndRsaSignsWithSha2) {
    for (auto target : {key_target(keys().ed25519.private_text), key_target(keys().rsa.private_text),
                        key_target(keys().encrypted.private_text, "right phrase"),
                        key_target(keys().maintenance.private_openssh)}) {
        auto s = ssh_connect(target);
        ASSERT_TRUE(s) << s.error().joined(" — ");
        auto out = ssh_run_script(*s, "id -un\n");
        ASSERT_TRUE(out);
        EXPECT_EQ(out->stdout_text, key_user + "\n");
    }
    ASSERT_TRUE(sshd().wait_idle());
    const std::string log = sshd().log();
    // The server takes only rsa-sha2 signatures from RSA keys.
    EXPECT_NE(log.find("Accepted publickey for zkey from 127.0.0.1"), std::string::npos);
    EXPECT_NE(log.find("ssh2: RSA SHA256:"), std::string::npos) << log;
}

TEST_F(SshTest, UnreachablePortNamesHostAndPort) {
    // A port nothing listens on: take one from the kernel and close it again.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    std::uint16_t port = ntohs(a.sin_port);

    for (std::string host : {"127.0.0.1", "::1"}) {
        auto s = ssh_connect(SshTarget{host, port, "root", SshPassword{"x"}, std::nullopt});
        ASSERT_FALSE(s);
        EXPECT_EQ(s.error().joined(" — "),
                  "не удалось подключиться к " + host + ":" + std::to_string(port) + " — Connection refused");
    }
    auto unknown = ssh_connect(SshTarget{"no-such-host.invalid", 22, "root", SshPassword{"x"}, std::nullopt});
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error().joined(" — ").rfind("не удалось подключиться к no-such-host.invalid:22 — ", 0), 0u);
}

TEST_F(SshTest, AServerThatStopsAnsweringEndsTheCallWithTheTimeout) {
    auto s = connect_key(SshSettings{.inactivity_timeout = std::chrono::seconds(1)});
    sshd().freeze();
    auto out = ssh_run_script(s, "echo hi\n");
    sshd().thaw();
    ASSERT_FALSE(out);
    EXPECT_EQ(out.error().joined(" — "), "не удалось открыть SSH-канал — сервер не отвечает 1 с — сессия закрыта");
    // The session has ended: later calls fail at once.
    auto later = ssh_run_script(s, "echo hi\n");
    ASSERT_FALSE(later);
    EXPECT_EQ(later.error().display(), "не удалось открыть SSH-канал");
}

TEST_F(SshTest, CancelEndsTheCallInProgress) {
    auto cancel = std::make_shared<SshCancel>();
    auto s = ssh_connect(key_target(keys().ed25519.private_text), {}, cancel);
    ASSERT_TRUE(s);
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        s->cancel();
    });
    auto started = std::chrono::steady_clock::now();
    auto out = ssh_run_script(*s, "sleep 20\n");
    stopper.join();
    ASSERT_FALSE(out);
    // Whichever stage the cancel meets (a loaded machine may still be opening the channel).
    EXPECT_TRUE(out.error().joined(" — ").ends_with(" — операция отменена")) << out.error().joined(" — ");
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
}

std::string read_text(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The process's log, written at debug to a folder of its own (once per process). The folder goes
// when the process ends: the logger keeps its file open to the end, which the removal allows.
const std::filesystem::path& debug_log() {
    static const test::TempDir dir;
    static const std::filesystem::path file = [] {
        ::setenv("ZORVAN_LOG", "debug", 1);
        base::log::init_logging(dir.path());
        return dir.path() / "zorvan.log";
    }();
    return file;
}

TEST_F(SshTest, TheLibrarysOwnDiagnosticsAreDebugDetail) {
    const auto& log = debug_log();
    const std::size_t start = read_text(log).size();
    {
        SshSession s = connect_key();
        auto out = ssh_run_script(s, "echo ok\n");
        ASSERT_TRUE(out) << out.error().joined(" — ");
        EXPECT_EQ(out->stdout_text, "ok\n");
    }
    ASSERT_FALSE(ssh_connect(password_target("wrong")));
    const std::string written = read_text(log).substr(start);
    EXPECT_NE(written.find(" DEBUG zorvan_installer::libssh:"), std::string::npos) << written;
    for (const char* level : {" WARN ", " ERROR ", " INFO zorvan_installer::libssh"}) {
        EXPECT_EQ(written.find(level), std::string::npos) << level << " in\n" << written;
    }
}

// A failed password login is what sshd records in the login-failure log; the sandboxed server
// keeps it in a /var/log of its own, like any other log, so the machine's stays as it was.
TEST_F(SshTest, TheServerLeavesTheMachinesLoginLogsAlone) {
    auto stamp = [](const char* path) {
        std::error_code ec;
        auto size = std::filesystem::file_size(path, ec);
        auto time = std::filesystem::last_write_time(path, ec);
        return std::to_string(ec ? -1 : static_cast<long long>(size)) + "/" +
               std::to_string(time.time_since_epoch().count());
    };
    const char* logs[] = {"/var/log/btmp", "/var/log/wtmp", "/var/log/lastlog"};
    std::vector<std::string> before;
    for (const char* p : logs) before.push_back(stamp(p));
    for (int i = 0; i < 2; ++i) ASSERT_FALSE(ssh_connect(password_target("wrong password")));
    ASSERT_TRUE(ssh_connect(password_target()));
    ASSERT_TRUE(sshd().wait_idle());
    EXPECT_NE(sshd().log().find("Failed password for " + password_user), std::string::npos);
    for (std::size_t i = 0; i < std::size(logs); ++i) EXPECT_EQ(stamp(logs[i]), before[i]) << logs[i];
}

// What a session stages in /tmp (the installer's upload, a script's scratch file) lands in the
// server's own folder, and nothing of the machine's /tmp is in the session's sight: the server's
// /tmp holds what that folder holds, no more.
TEST_F(SshTest, TheServersTmpIsAFolderOfItsOwn) {
    namespace fs = std::filesystem;
    const std::string staged = upload_path(upload_temp_name());
    auto s = connect_key();
    ASSERT_TRUE(sftp_upload(s, staged, std::vector<std::uint8_t>{'u', 'p'}));
    auto out = ssh_run_script(s, "mktemp && ls -A /tmp\n");
    ASSERT_TRUE(out) << out.error().joined(" — ");
    std::istringstream lines(out->stdout_text);
    std::string scratch;
    std::getline(lines, scratch);
    std::vector<std::string> seen, held;
    for (std::string l; std::getline(lines, l);) seen.push_back(l);
    for (const auto& e : fs::directory_iterator(sshd().tmp())) held.push_back(e.path().filename().string());
    std::sort(seen.begin(), seen.end());
    std::sort(held.begin(), held.end());
    EXPECT_EQ(seen, held);
    EXPECT_EQ(read_text(sshd().tmp() / fs::path(staged).filename()), "up");
    for (const std::string& path : {staged, scratch}) {
        const fs::path name = fs::path(path).filename();
        EXPECT_TRUE(fs::exists(sshd().tmp() / name)) << path;
        EXPECT_FALSE(fs::remove(fs::path("/tmp") / name)) << path << " is in the machine's /tmp";
        fs::remove(sshd().tmp() / name);
    }
}

// A test that never connects ends its server at once, perhaps before the server's launcher has a
// namespace of its own: ending "every process of the server's namespace" must not then end the
// machine's processes (the test runner among them).
TEST(SshdFixture, AServerEndedAtOnceEndsOnlyItsOwnProcesses) {
    pid_t bystander = ::fork();
    ASSERT_GE(bystander, 0);
    if (bystander == 0) {
        ::pause();
        ::_exit(0);
    }
    for (int i = 0; i < 10; ++i) test::SshdServer server;
    int status = 0;
    EXPECT_EQ(::waitpid(bystander, &status, WNOHANG), 0) << "the process beside the servers was ended";
    ::kill(bystander, SIGKILL);
    ::waitpid(bystander, &status, 0);
}

}  // namespace
}  // namespace zorvan::installer
