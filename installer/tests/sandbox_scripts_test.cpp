// The server scripts run for real, by dash through sshd, in a sandboxed server: folders of the
// test bound over /root, /usr/local/bin and /etc/systemd/system, and stand-ins for systemctl,
// journalctl, ufw and firewall-cmd in /usr/local/sbin, first on PATH.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "installer/maintenance_key.h"
#include "installer/server_scripts.h"
#include "installer/sftp_upload.h"
#include "installer/ssh_script.h"
#include "installer/ssh_session.h"
#include "tests/support/sshd_server.h"
#include "tests/support/temp_dir.h"

namespace zorvan::installer {
namespace {

namespace fs = std::filesystem;

std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}
void write(const fs::path& p, const std::string& text, fs::perms mode = fs::perms(0644)) {
    std::ofstream(p, std::ios::binary | std::ios::trunc) << text;
    fs::permissions(p, mode);
}

const std::string root_password = "sandbox-root-pw";

class Sandbox : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        box_ = new test::TempDir();
        ::chmod(box_->path().c_str(), 0755);
        for (const char* d : {"root", "local_bin", "units", "bin"}) fs::create_directories(box_->path() / d);
        const fs::path bin = box_->path() / "bin";
        // Stand-ins record what they were asked in /root, where the test can read it.
        write(bin / "systemctl", "#!/bin/sh\necho \"$*\" >> /root/systemctl.log\n[ \"$1\" = is-active ] && echo active\nexit 0\n",
              fs::perms(0755));
        write(bin / "journalctl", "#!/bin/sh\necho 'journal line 1'\necho 'journal line 2'\n", fs::perms(0755));
        write(bin / "ufw",
              "#!/bin/sh\ncase \"$1\" in\n  status) cat /root/ufw-status 2>/dev/null ;;\n"
              "  allow) [ -e /root/ufw-allow-fails ] && exit 1; echo \"$2\" >> /root/ufw-allowed ;;\nesac\n",
              fs::perms(0755));
        maintenance_ = new MaintenanceKey(*generate_maintenance_key());
        sshd_ = new test::SshdServer(test::SshdOptions{
            .users = {{.name = "root", .password = root_password}},
            .binds = {{box_->path() / "root", "/root"},
                      {box_->path() / "local_bin", "/usr/local/bin"},
                      {box_->path() / "units", "/etc/systemd/system"},
                      {bin, "/usr/local/sbin"}},
            .session_path = "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin",
        });
    }
    static void TearDownTestSuite() {
        delete sshd_;
        delete maintenance_;
        delete box_;
    }
    void SetUp() override {
        for (const auto& e : fs::directory_iterator(root())) fs::remove_all(e.path());
        for (const auto& e : fs::directory_iterator(box_->path() / "local_bin")) fs::remove_all(e.path());
    }

    static fs::path root() { return box_->path() / "root"; }
    static fs::path local_bin() { return box_->path() / "local_bin"; }
    static fs::path units() { return box_->path() / "units"; }
    static fs::path stand_ins() { return box_->path() / "bin"; }
    static const MaintenanceKey& key() { return *maintenance_; }

    static SshSession connect(SshAuth auth = SshPassword{root_password}) {
        auto s = ssh_connect(SshTarget{sshd_->host(), sshd_->port(), "root", std::move(auth), std::nullopt});
        if (!s) ADD_FAILURE() << s.error().joined(" — ");
        return std::move(s).value();
    }
    static ScriptOutput run(SshSession& s, const std::string& script) {
        auto out = ssh_run_script(s, script);
        if (!out) ADD_FAILURE() << out.error().joined(" — ");
        return out ? *out : ScriptOutput{};
    }

private:
    static inline test::TempDir* box_ = nullptr;
    static inline test::SshdServer* sshd_ = nullptr;
    static inline MaintenanceKey* maintenance_ = nullptr;
};

TEST_F(Sandbox, MaintenanceKeyIsAddedOnceOnALineOfItsOwnAndThenLogsIn) {
    fs::create_directories(root() / ".ssh");
    write(root() / ".ssh/authorized_keys", "ssh-rsa AAAAother user@host");  // no final line end
    auto s = connect();
    for (int i = 0; i < 2; ++i) {
        auto out = run(s, maintenance_key_script(key().public_line + "\n"));
        EXPECT_EQ(out.exit_status, 0u) << out.stderr_text;
        EXPECT_EQ(out.stdout_text, "MAINTENANCE_KEY=installed\n");
    }
    EXPECT_EQ(read(root() / ".ssh/authorized_keys"), "ssh-rsa AAAAother user@host\n" + key().public_line + "\n");
    EXPECT_EQ(fs::status(root() / ".ssh/authorized_keys").permissions() & fs::perms::all, fs::perms(0600));

    auto as_root = connect(SshKey{key().private_openssh, std::nullopt});
    EXPECT_EQ(run(as_root, "id -u\n").stdout_text, "0\n");
}

TEST_F(Sandbox, UninstallRevokesOnlyTheKeyLineAndNeverClobbersOnAFailedGrep) {
    fs::create_directories(root() / ".ssh");
    const std::string others = "ssh-ed25519 AAAAfirst a\n" + key().public_line + "x\nssh-ed25519 AAAAlast b\n";
    write(root() / ".ssh/authorized_keys", "ssh-ed25519 AAAAfirst a\n" + key().public_line + "\n" + key().public_line +
                                               "x\nssh-ed25519 AAAAlast b\n");
    write(local_bin() / "zivuzav", "#!/bin/sh\n", fs::perms(0755));
    write(units() / "zivuzav.service", "[Unit]\n");
    auto s = connect();
    auto out = run(s, uninstall_script(true, key().public_line + " \n"));
    EXPECT_EQ(out.exit_status, 0u);
    EXPECT_EQ(out.stdout_text, "PURGED=yes\nKEY_REVOKED=yes\nUNINSTALLED=ok\n");
    EXPECT_EQ(read(root() / ".ssh/authorized_keys"), others);
    EXPECT_FALSE(fs::exists(local_bin() / "zivuzav"));
    EXPECT_FALSE(fs::exists(units() / "zivuzav.service"));
    EXPECT_NE(read(root() / "systemctl.log").find("disable --now zivuzav"), std::string::npos);

    // Only the key in the file: it is emptied, which is right.
    write(root() / ".ssh/authorized_keys", key().public_line + "\n");
    run(s, uninstall_script(false, key().public_line));
    EXPECT_EQ(read(root() / ".ssh/authorized_keys"), "");

    // grep failing for another reason leaves the file as it was.
    write(root() / ".ssh/authorized_keys", others);
    write(stand_ins() / "grep", "#!/bin/sh\nexit 2\n", fs::perms(0755));
    auto failed = run(s, uninstall_script(false, key().public_line));
    fs::remove(stand_ins() / "grep");
    EXPECT_EQ(failed.stdout_text, "PURGED=no\nKEY_REVOKED=no\nUNINSTALLED=ok\n");
    EXPECT_EQ(read(root() / ".ssh/authorized_keys"), others);
    EXPECT_FALSE(fs::exists(root() / ".ssh/authorized_keys.tmp"));

    // No key line and no purge: authorized_keys untouched.
    auto keep = run(s, uninstall_script(false, std::nullopt));
    EXPECT_EQ(keep.stdout_text, "PURGED=no\nKEY_REVOKED=no\nUNINSTALLED=ok\n");
    EXPECT_EQ(read(root() / ".ssh/authorized_keys"), others);
}

TEST_F(Sandbox, FirewallOpensTheActiveOneAndTellsInactiveUfwApart) {
    auto s = connect();
    struct Case {
        const char* ufw_status;  // null: ufw reports nothing
        bool allow_fails;
        bool firewalld;
        const char* result;
    } cases[] = {
        {"Status: active\n", false, false, "FIREWALL=ufw-opened\n"},
        {"Status: active\n", true, false, "FIREWALL=ufw-failed\n"},
        {"Status: inactive\n", false, false, "FIREWALL=none\n"},
        {"Status: inactive\n", false, true, "FIREWALL=firewalld-opened\n"},
        {nullptr, false, true, "FIREWALL=firewalld-opened\n"},
    };
    for (const auto& c : cases) {
        for (const auto& e : fs::directory_iterator(root())) fs::remove_all(e.path());
        if (c.ufw_status) write(root() / "ufw-status", c.ufw_status);
        if (c.allow_fails) write(root() / "ufw-allow-fails", "");
        if (c.firewalld)
            write(stand_ins() / "firewall-cmd", "#!/bin/sh\necho \"$*\" >> /root/firewalld.log\nexit 0\n", fs::perms(0755));
        auto out = run(s, firewall_script(8443));
        fs::remove(stand_ins() / "firewall-cmd");
        EXPECT_EQ(out.stdout_text, c.result) << (c.ufw_status ? c.ufw_status : "(none)");
        if (std::string(c.result) == "FIREWALL=ufw-opened\n") {
            EXPECT_EQ(read(root() / "ufw-allowed"), "8443/tcp\n");
        }
        if (c.firewalld && std::string(c.result) == "FIREWALL=firewalld-opened\n") {
            EXPECT_EQ(read(root() / "firewalld.log"), "--state\n--permanent --add-port=8443/tcp\n--reload\n");
        }
    }
}

TEST_F(Sandbox, PreflightOnTheRealServer) {
    auto s = connect();
    auto fresh = parse_preflight_report(run(s, preflight_script()).stdout_text);
    EXPECT_EQ(fresh.arch, "x86_64");
    EXPECT_TRUE(fresh.systemd);
    EXPECT_TRUE(fresh.sha256sum);
    EXPECT_GT(fresh.free_mb, 0u);
    EXPECT_NE(fresh.os, "unknown");
    EXPECT_FALSE(fresh.installed);

    write(local_bin() / "zivuzav", "#!/bin/sh\n[ \"$1\" = --version ] && echo 1.6.0\n", fs::perms(0755));
    auto installed = parse_preflight_report(run(s, preflight_script()).stdout_text);
    EXPECT_TRUE(installed.installed);
    EXPECT_EQ(installed.installed_version, "1.6.0");

    write(local_bin() / "zivuzav", "#!/bin/sh\nexit 1\n", fs::perms(0755));
    auto broken = parse_preflight_report(run(s, preflight_script()).stdout_text);
    EXPECT_TRUE(broken.installed);
    EXPECT_EQ(broken.installed_version, std::nullopt);
}

TEST_F(Sandbox, DeliverInstallsAVerifiedUploadAndRemovesTheStagedCopy) {
    auto s = connect();
    const std::string program = "#!/bin/sh\necho 1.6.1\n";
    const std::vector<std::uint8_t> bytes(program.begin(), program.end());
    const std::string staged = upload_path(upload_temp_name());
    auto check_gone = [&] { EXPECT_EQ(run(s, "[ -e " + staged + " ] && echo left || echo gone\n").stdout_text, "gone\n"); };

    ASSERT_TRUE(sftp_upload(s, staged, bytes));
    auto bad = run(s, deliver_script(staged, std::string(64, '0')));
    EXPECT_EQ(bad.exit_status, 1u);
    EXPECT_EQ(bad.stderr_text, "staged file does not match its checksum: the transfer was cut short\n");
    check_gone();
    EXPECT_FALSE(fs::exists(local_bin() / "zivuzav"));

    ASSERT_TRUE(sftp_upload(s, staged, bytes));
    auto good = run(s, deliver_script(staged, sha256_hex(bytes)));
    EXPECT_EQ(good.exit_status, 0u) << good.stderr_text;
    EXPECT_EQ(good.stdout_text, "DELIVERED=1.6.1\n");
    EXPECT_EQ(read(local_bin() / "zivuzav"), program);
    EXPECT_EQ(fs::status(local_bin() / "zivuzav").permissions() & fs::perms::all, fs::perms(0755));
    check_gone();
}

TEST_F(Sandbox, SystemdAndHealthScripts) {
    auto s = connect();
    auto out = run(s, systemd_script(systemd_unit_text("0.0.0.0:9443")));
    EXPECT_EQ(out.exit_status, 0u) << out.stderr_text;
    EXPECT_EQ(out.stdout_text, "SYSTEMD_ACTIVE=active\n");
    EXPECT_EQ(read(units() / "zivuzav.service"), systemd_unit_text("0.0.0.0:9443"));
    EXPECT_EQ(read(root() / "systemctl.log"), "daemon-reload\nenable zivuzav\nrestart zivuzav\nis-active zivuzav\n");

    // Nothing answers: after the tries the journal follows the failure line. (sleep is a
    // stand-in here so the 30 tries take no time.)
    write(stand_ins() / "sleep", "#!/bin/sh\nexit 0\n", fs::perms(0755));
    auto health = run(s, healthcheck_script(1));
    fs::remove(stand_ins() / "sleep");
    EXPECT_EQ(health.stdout_text, "HEALTH=failed\nJOURNAL<<\njournal line 1\njournal line 2\n");
}

}  // namespace
}  // namespace zorvan::installer
