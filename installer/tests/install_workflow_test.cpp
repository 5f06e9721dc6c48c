// The whole install workflow against a sandboxed server: a real sshd in a mount namespace with
// a private /etc and test folders over /root, /usr/local/bin and /var/lib; stand-ins for
// systemctl (which starts the delivered program as the service), journalctl, ufw and
// firewall-cmd; and the stand-in daemon program, which answers --init / --rotate-token and
// serves its health endpoint over TLS.
#include "installer/install_workflow.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "installer/maintenance_key.h"
#include "records/errors/typed_errors.h"
#include "tests/support/sshd_server.h"
#include "tests/support/temp_dir.h"

namespace zorvan::installer {
namespace {

namespace fs = std::filesystem;

void write(const fs::path& p, const std::string& text, fs::perms mode = fs::perms(0644)) {
    std::ofstream(p, std::ios::binary | std::ios::trunc) << text;
    fs::permissions(p, mode);
}

std::vector<std::uint8_t> stand_in_program() {
    std::ifstream in(fs::path(ZORVAN_BINARY_DIR) / "tests/support/zorvan_daemon_program", std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::uint16_t free_port() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

const std::string root_password = "workflow-root-pw";

// systemctl: "restart zivuzav" starts the installed program as the unit says, detached from the
// session; "disable --now" stops it.
const char* systemctl_stand_in = R"(#!/bin/sh
echo "$*" >> /root/systemctl.log
case "$1" in
  restart)
    pkill -f '^/usr/local/bin/zivuzav$' 2>/dev/null
    bind=$(sed -n 's/^Environment=ZIVUZAV_BIND=//p' /etc/systemd/system/zivuzav.service)
    setsid su -s /bin/sh vokla-zorvan -c "ZIVUZAV_DATA_DIR=/var/lib/vokla-zorvan ZIVUZAV_BIND=$bind exec /usr/local/bin/zivuzav" </dev/null >/dev/null 2>&1 &
    ;;
  is-active) echo active ;;
esac
exit 0
)";

class Workflow : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        box_ = new test::TempDir();
        ::chmod(box_->path().c_str(), 0755);
        for (const char* d : {"root", "local_bin", "var_lib", "bin"}) fs::create_directories(box_->path() / d);
        ::chmod((box_->path() / "var_lib").c_str(), 0755);
        const fs::path bin = box_->path() / "bin";
        write(bin / "systemctl", systemctl_stand_in, fs::perms(0755));
        write(bin / "journalctl", "#!/bin/sh\necho 'zivuzav[1]: journal says hello'\n", fs::perms(0755));
        write(bin / "ufw", "#!/bin/sh\n[ \"$1\" = status ] && cat /root/ufw-status 2>/dev/null\nexit 0\n", fs::perms(0755));
        write(bin / "timedatectl", "#!/bin/sh\nexit 0\n", fs::perms(0755));
        sshd_ = new test::SshdServer(test::SshdOptions{
            .users = {{.name = "root", .password = root_password}},
            .binds = {{box_->path() / "root", "/root"},
                      {box_->path() / "local_bin", "/usr/local/bin"},
                      {box_->path() / "var_lib", "/var/lib"}},
            .private_etc = true,
            .session_path = bin.string() + ":/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin",
        });
        program_ = new std::vector<std::uint8_t>(stand_in_program());
        key_ = new MaintenanceKey(*generate_maintenance_key());
    }
    static void TearDownTestSuite() {
        delete sshd_;
        delete box_;
        delete program_;
        delete key_;
    }

    // Every test starts from a fresh server (a daemon left running from an earlier test keeps
    // its own port and its deleted files).
    void SetUp() override {
        for (const char* d : {"root", "local_bin", "var_lib"})
            for (const auto& e : fs::directory_iterator(box_->path() / d)) fs::remove_all(e.path());
    }

    static InstallPlan plan(SshAuth auth = SshPassword{root_password}) {
        return InstallPlan{sshd_->host(), sshd_->port(), "root", std::move(auth), std::nullopt,
                           ServerProgram{*program_, "1.6.1"}, key_->public_line, free_port(), false};
    }
    static base::Result<InstallReport, ErrorChain> run(InstallPlan p, std::vector<std::string>& steps) {
        return run_install(std::move(p), [&](std::string_view s) { steps.emplace_back(s); });
    }
    static fs::path root() { return box_->path() / "root"; }
    static fs::path local_bin() { return box_->path() / "local_bin"; }
    static fs::path stand_ins() { return box_->path() / "bin"; }
    static test::SshdServer& sshd() { return *sshd_; }
    static const MaintenanceKey& key() { return *key_; }

private:
    static inline test::TempDir* box_ = nullptr;
    static inline test::SshdServer* sshd_ = nullptr;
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
    write(stand_ins() / "systemctl", "", fs::perms(0644));  // not executable: command -v misses it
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

}  // namespace
}  // namespace zorvan::installer
