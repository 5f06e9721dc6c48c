// The whole install workflow against the sandboxed server (tests/support/sandbox_server.h) with
// the stand-in daemon program, which answers --init / --rotate-token and serves its health
// endpoint over TLS.
#include "installer/install_workflow.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "installer/maintenance_key.h"
#include "records/errors/typed_errors.h"
#include "tests/support/sandbox_server.h"

namespace zorvan::installer {
namespace {

namespace fs = std::filesystem;

void write(const fs::path& p, const std::string& text, fs::perms mode = fs::perms(0644)) {
    test::SandboxServer::write_file(p, text, (mode & fs::perms::owner_exec) != fs::perms::none);
}

std::vector<std::uint8_t> stand_in_program() {
    std::ifstream in(test::SandboxServer::daemon_program(), std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

class Workflow : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        box_ = new test::SandboxServer();
        program_ = new std::vector<std::uint8_t>(stand_in_program());
        key_ = new MaintenanceKey(*generate_maintenance_key());
    }
    static void TearDownTestSuite() {
        delete box_;
        delete program_;
        delete key_;
    }
    void SetUp() override { box_->reset(); }

    static InstallPlan plan(SshAuth auth = SshPassword{test::SandboxServer::root_password}) {
        return InstallPlan{sshd().host(), sshd().port(), "root", std::move(auth), std::nullopt,
                           ServerProgram{*program_, "1.6.1"}, key_->public_line, test::free_loopback_port(), false};
    }
    static base::Result<InstallReport, ErrorChain> run(InstallPlan p, std::vector<std::string>& steps) {
        return run_install(std::move(p), [&](std::string_view s) { steps.emplace_back(s); });
    }
    static fs::path root() { return box_->root(); }
    static fs::path local_bin() { return box_->local_bin(); }
    static pid_t service_program() { return box_->service_program(); }
    static fs::path stand_ins() { return box_->stand_ins(); }
    static test::SshdServer& sshd() { return box_->sshd(); }
    static const MaintenanceKey& key() { return *key_; }

private:
    static inline test::SandboxServer* box_ = nullptr;
    static inline std::vector<std::uint8_t>* program_ = nullptr;
    static inline MaintenanceKey* key_ = nullptr;
};

const std::vector<std::string> all_steps(install_steps.begin(), install_steps.end());

TEST_F(Workflow, FreshInstallThenUpdateWithTheMaintenanceKey) {
    ASSERT_GT(stand_in_program().size(), 1000000u);
    std::vector<std::string> steps;
    auto first = run(plan(), steps);
    ASSERT_TRUE(first) << first.error().joined(" — ");
    EXPECT_EQ(steps, all_steps);
    EXPECT_EQ(first->host_fingerprint, sshd().host_fingerprint());
    EXPECT_EQ(first->spki_sha256.size(), 64u);
    EXPECT_EQ(first->daemon_version, "1.6.1");
    ASSERT_TRUE(first->pairing_token);
    EXPECT_EQ(first->pairing_token->size(), 64u);
    EXPECT_EQ(first->firewall, "none");
    EXPECT_FALSE(first->was_installed);
    EXPECT_EQ(first->preflight.arch, "x86_64");
    const pid_t first_program = service_program();
    ASSERT_GT(first_program, 0);

    // The update logs in with the key the first run authorised, pinned to the first fingerprint.
    steps.clear();
    auto update = plan(SshKey{key().private_openssh, std::nullopt});
    update.expected_fingerprint = first->host_fingerprint;
    auto second = run(std::move(update), steps);
    ASSERT_TRUE(second) << second.error().joined(" — ");
    EXPECT_EQ(steps, all_steps);
    EXPECT_TRUE(second->was_installed);
    EXPECT_EQ(second->preflight.installed_version, "1.6.1");
    EXPECT_EQ(second->pairing_token, std::nullopt) << "the daemon kept its token";
    EXPECT_EQ(second->spki_sha256, first->spki_sha256);
    // The restart ended the old program before it started the new one, and the new one is what
    // answered: an old one still holding the port would answer the check for a program that
    // could not listen.
    const pid_t second_program = service_program();
    EXPECT_GT(second_program, 0) << "the updated program runs";
    EXPECT_NE(second_program, first_program);
    EXPECT_NE(::kill(first_program, 0), 0) << "the old program has ended";

    auto rotated_plan = plan();
    rotated_plan.rotate_token = true;
    steps.clear();
    auto rotated = run(std::move(rotated_plan), steps);
    ASSERT_TRUE(rotated) << rotated.error().joined(" — ");
    ASSERT_TRUE(rotated->pairing_token);
    EXPECT_NE(*rotated->pairing_token, *first->pairing_token);
}

TEST_F(Workflow, RefusalsEndAfterPreflightAndChangeNothing) {
    // An installed daemon newer than this build's.
    write(local_bin() / "zivuzav", "#!/bin/sh\necho 1.7.0\n", fs::perms(0755));
    std::vector<std::string> steps;
    auto newer = run(plan(), steps);
    ASSERT_FALSE(newer);
    EXPECT_EQ(steps, (std::vector<std::string>{"connecting", "preflight"}));
    const auto* r = newer.error().find<records::Refusal>();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->code, records::ErrorCode::DaemonDowngrade);
    fs::remove(local_bin() / "zivuzav");

    // An ARM server without systemd.
    write(stand_ins() / "uname", "#!/bin/sh\necho aarch64\n", fs::perms(0755));
    fs::rename(stand_ins() / "systemctl", stand_ins() / "systemctl.off");
    write(stand_ins() / "systemctl", "");  // not executable: command -v misses it
    steps.clear();
    auto unfit = run(plan(), steps);
    fs::remove(stand_ins() / "uname");
    fs::rename(stand_ins() / "systemctl.off", stand_ins() / "systemctl");
    ASSERT_FALSE(unfit);
    EXPECT_EQ(steps, (std::vector<std::string>{"connecting", "preflight"}));
    const auto* p = unfit.error().find<records::PreflightRefused>();
    ASSERT_NE(p, nullptr) << unfit.error().joined(" — ");
    std::vector<records::ErrorCode> codes;
    for (const auto& x : p->problems) codes.push_back(x.code);
    if (fs::exists("/usr/bin/systemctl") || fs::exists("/bin/systemctl")) {
        EXPECT_EQ(codes, (std::vector<records::ErrorCode>{records::ErrorCode::PreflightArch}));
    } else {
        EXPECT_EQ(codes, (std::vector<records::ErrorCode>{records::ErrorCode::PreflightArch,
                                                          records::ErrorCode::PreflightNoSystemd}));
    }
    EXPECT_FALSE(fs::exists(root() / ".ssh/authorized_keys")) << "nothing changed on the server";

    // A changed host key: only "connecting".
    steps.clear();
    auto pinned = plan();
    pinned.expected_fingerprint = "SHA256:" + std::string(43, 'A');
    auto changed = run(std::move(pinned), steps);
    ASSERT_FALSE(changed);
    EXPECT_EQ(steps, (std::vector<std::string>{"connecting"}));
    EXPECT_NE(changed.error().find<records::HostKeyChanged>(), nullptr);
}

TEST_F(Workflow, AHealthCheckThatFailsCarriesTheJournal) {
    write(stand_ins() / "curl", "#!/bin/sh\nexit 7\n", fs::perms(0755));
    write(stand_ins() / "sleep", "#!/bin/sh\nexit 0\n", fs::perms(0755));
    std::vector<std::string> steps;
    auto r = run(plan(), steps);
    fs::remove(stand_ins() / "curl");
    fs::remove(stand_ins() / "sleep");
    ASSERT_FALSE(r);
    EXPECT_EQ(steps.back(), "healthcheck");
    EXPECT_EQ(r.error().joined(" — "), "демон установлен, но не отвечает на проверку. Журнал сервера:\n"
                                       "HEALTH=failed\nJOURNAL<<\nzivuzav[1]: journal says hello\n");
}

// The identity step's output holds the new access token; when the step fails, its detail line is
// taken from what is left without it.
TEST_F(Workflow, AFailedIdentityStepNeverShowsTheToken) {
    const std::string token(64, 'T');
    write(stand_ins() / "su", "#!/bin/sh\necho ZIVUZAV_PAIRING_TOKEN=" + token + "\necho ZIVUZAV_VERSION=1.6.1\nexit 1\n",
          fs::perms(0755));
    std::vector<std::string> steps;
    auto r = run(plan(), steps);
    fs::remove(stand_ins() / "su");
    ASSERT_FALSE(r);
    EXPECT_EQ(steps.back(), "identity");
    const std::string text = r.error().joined(" — ");
    EXPECT_EQ(text.find(token), std::string::npos) << text;
    EXPECT_EQ(text, "генерация сертификата: команда на сервере завершилась с кодом 1 — ZIVUZAV_VERSION=1.6.1");
}

}  // namespace
}  // namespace zorvan::installer
