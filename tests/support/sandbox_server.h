#pragma once
// A sandboxed server for the installer: a real sshd (SshdServer) with a private /etc and /tmp,
// folders of the test bound over /root, /usr/local/bin and /var/lib, and stand-ins in
// /usr/local/sbin, first on PATH, for systemctl (which starts the delivered program as the service
// would), journalctl, ufw, timedatectl. Root logs in with a password. Tests put further stand-ins
// into stand_ins().

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "tests/support/processes.h"
#include "tests/support/sshd_server.h"
#include "tests/support/temp_dir.h"

namespace zorvan::test {

class SandboxServer {
public:
    static constexpr const char* root_password = "sandbox-root-pw";

    explicit SandboxServer(bool password_authentication = true) {
        namespace fs = std::filesystem;
        ::chmod(box_.path().c_str(), 0755);
        for (const char* d : {"root", "local_bin", "var_lib", "bin"}) fs::create_directories(box_.path() / d);
        ::chmod((box_.path() / "var_lib").c_str(), 0755);
        write_file(stand_ins() / "systemctl", systemctl_stand_in, true);
        write_file(stand_ins() / "journalctl", "#!/bin/sh\necho 'zivuzav[1]: journal says hello'\n", true);
        write_file(stand_ins() / "ufw", "#!/bin/sh\n[ \"$1\" = status ] && cat /root/ufw-status 2>/dev/null\nexit 0\n", true);
        write_file(stand_ins() / "timedatectl", "#!/bin/sh\nexit 0\n", true);
        sshd_ = std::make_unique<SshdServer>(SshdOptions{
            .users = {{.name = "root", .password = root_password}},
            .password_authentication = password_authentication,
            // The stand-ins are bound into the server: the test's own folder is under the
            // machine's /tmp, which the server's sessions do not see.
            .binds = {{root(), "/root"},
                      {local_bin(), "/usr/local/bin"},
                      {box_.path() / "var_lib", "/var/lib"},
                      {stand_ins(), "/usr/local/sbin"}},
            .private_etc = true,
            .session_path = "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin",
        });
    }

    SshdServer& sshd() { return *sshd_; }
    std::filesystem::path root() const { return box_.path() / "root"; }
    std::filesystem::path local_bin() const { return box_.path() / "local_bin"; }
    std::filesystem::path stand_ins() const { return box_.path() / "bin"; }

    // Back to a fresh server: /root, /usr/local/bin and /var/lib emptied. (A daemon left running
    // keeps its own port and its deleted files.)
    void reset() {
        for (const char* d : {"root", "local_bin", "var_lib"})
            for (const auto& e : std::filesystem::directory_iterator(box_.path() / d)) std::filesystem::remove_all(e.path());
    }

    static void write_file(const std::filesystem::path& p, const std::string& text, bool executable = false) {
        std::filesystem::remove(p);  // a running program's file cannot be rewritten in place
        std::ofstream(p, std::ios::binary | std::ios::trunc) << text;
        std::filesystem::permissions(p, std::filesystem::perms(executable ? 0755 : 0644));
    }

    // The program the stand-in systemctl runs as the service (su's child), or -1 when none runs.
    pid_t service_program() const {
        std::ifstream pid_file(root() / "zivuzav.pid");
        long su = 0;
        if (!(pid_file >> su)) return -1;
        const auto found = children_running(static_cast<pid_t>(su));
        return found.empty() ? -1 : found.front();
    }

    // The stand-in daemon program built beside the tests.
    static std::filesystem::path daemon_program();

private:
    static constexpr const char* systemctl_stand_in = R"SH(#!/bin/sh
echo "$*" >> /root/systemctl.log
case "$1" in
  restart|stop|disable)
    # Only the service this sandbox started: other sandboxes run theirs on the same machine. As
    # systemd does, the stop waits until the program has ended, so that a restart never starts
    # the new one while the old still holds the port. The program is su's child: a signal to su
    # reaches it only seconds later.
    if [ -f /root/zivuzav.pid ]; then
      su_pid=$(cat /root/zivuzav.pid)
      program=$(pgrep -P "$su_pid")
      kill ${program:-$su_pid} 2>/dev/null
      i=0
      while [ -n "$program" ] && kill -0 $program 2>/dev/null && [ "$i" -lt 100 ]; do /bin/sleep 0.1; i=$((i + 1)); done
      [ -n "$program" ] && kill -9 $program 2>/dev/null
    fi
    rm -f /root/zivuzav.pid
    if [ "$1" = restart ]; then
      bind=$(sed -n 's/^Environment=ZIVUZAV_BIND=//p' /etc/systemd/system/zivuzav.service)
      setsid su -s /bin/sh vokla-zorvan -c "ZIVUZAV_DATA_DIR=/var/lib/vokla-zorvan ZIVUZAV_BIND=$bind exec /usr/local/bin/zivuzav" </dev/null >/dev/null 2>&1 &
      echo $! > /root/zivuzav.pid
    fi
    ;;
  is-active) echo active ;;
esac
exit 0
)SH";

    TempDir box_;
    std::unique_ptr<SshdServer> sshd_;
};

// A TCP port on 127.0.0.1 that nothing listens on at the moment of the call.
std::uint16_t free_loopback_port();

}  // namespace zorvan::test
