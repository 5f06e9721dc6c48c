/*
 * Runs a real sshd on a loopback port inside a mount namespace of its own, so that tests can log
 * in as made-up users without touching the machine's accounts. The constructor does the work in a
 * fixed order: account files, host key, configuration, listening socket, list of mounts, then a
 * forked launcher that applies the mounts and starts one sshd per accepted connection. The other
 * methods find those sshd processes again through /proc, as children of the launcher, to wait for
 * them, stop them or continue them. The destructor kills whatever lives in the launcher's
 * namespace and removes the folder. Helpers for the sandboxed server stand at the end.
 */
#include "tests/support/sshd_server.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

namespace zorvan::test {

namespace fs = std::filesystem;

namespace {

// A file that cannot be opened reads as an empty string, which processes() relies on when a
// process ends while it is being looked at.
std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The mode is set by chmod after the write, so the umask has no say in it, and a file that already
// existed gets the mode too.
void write_file(const fs::path& p, const std::string& text, mode_t mode = 0644) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    ::chmod(p.c_str(), mode);
}

// Wraps a word in single quotes for sh. A quote inside closes the quoting, adds an escaped quote
// and opens it again: it's becomes 'it'\''s'.
std::string shell_word(const std::string& s) {
    std::string out = "'";
    for (char c : s) {
        if (c == '\'') out += "'\\''";
        else out += c;
    }
    return out + "'";
}

// Empty lines are dropped, so text without content gives an empty vector and at(0) on the result
// throws.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);)
        if (!l.empty()) out.push_back(l);
    return out;
}

// The n-th field, counted from 0: field 2 of "root:x:0:0" is "0". It is empty when the line has
// fewer separators than n. For the last field the find gives npos, and substr cuts the oversized
// length at the line's end.
std::string field(const std::string& line, int n, char sep = ':') {
    std::size_t start = 0;
    for (int i = 0; i < n; ++i) {
        start = line.find(sep, start);
        if (start == std::string::npos) return {};
        ++start;
    }
    return line.substr(start, line.find(sep, start) - start);
}

struct ProcInfo {
    int pid;
    int ppid;
    char state;
};

// A snapshot of /proc, out of date as soon as it is taken: processes may start or end while the
// loop runs, so callers that need to catch them all have to look again.
std::vector<ProcInfo> processes() {
    std::vector<ProcInfo> out;
    DIR* d = ::opendir("/proc");
    if (!d) return out;
    while (dirent* e = ::readdir(d)) {
        int pid = std::atoi(e->d_name);
        // atoi gives 0 for names that are not numbers, such as "self" or "meminfo", which skips
        // them.
        if (pid <= 0) continue;
        std::string stat = read_file(fs::path("/proc") / e->d_name / "stat");
        auto close = stat.rfind(')');
        // The command name may hold spaces and brackets, so counting starts at the last bracket.
        // In "12 (a b) S 7" it is at index 7, the state at 9 and the parent's pid from 11. A
        // process that has just ended leaves an empty text and is skipped here.
        if (close == std::string::npos || close + 4 > stat.size()) continue;
        char state = stat[close + 2];
        int ppid = std::atoi(stat.c_str() + close + 4);
        out.push_back({pid, ppid, state});
    }
    ::closedir(d);
    return out;
}

// The link's text names the namespace, so two processes share one exactly when their texts are
// equal. Empty means the process is gone or its link unreadable; callers must not take two empty
// results for a match.
std::string mount_ns(int pid) {
    std::error_code ec;
    auto target = fs::read_symlink(fs::path("/proc") / std::to_string(pid) / "ns" / "mnt", ec);
    return ec ? std::string() : target.string();
}

}  // namespace

// Returns standard output only. A failing command is recorded as a failure of the running test,
// but does not throw: the caller goes on with whatever was printed.
std::string run_command(const std::string& command) {
    FILE* p = ::popen(command.c_str(), "r");
    if (!p) {
        ADD_FAILURE() << "cannot run: " << command;
        return {};
    }
    std::string out;
    char buf[4096];
    while (std::size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
    int status = ::pclose(p);
    if (status != 0) ADD_FAILURE() << "command failed (" << status << "): " << command;
    return out;
}

// ssh-keygen writes only to files, so the pair is made in a temporary folder, read into memory and
// the folder removed. An empty passphrase gives an unencrypted key.
TestKeyPair make_test_key(const std::string& type, const std::string& passphrase) {
    char tmpl[] = "/tmp/zorvan-key-XXXXXX";
    std::string dir = ::mkdtemp(tmpl);
    std::string path = dir + "/key";
    run_command("ssh-keygen -q -t " + type + (type == "rsa" ? " -b 2048" : "") + " -N " + shell_word(passphrase) +
                " -C '' -f " + path);
    TestKeyPair k{read_file(path), read_file(path + ".pub")};
    // Leaves a bare line without its newline or the space an empty comment can leave, ready to be
    // used as one authorized_keys entry.
    while (!k.public_line.empty() && (k.public_line.back() == '\n' || k.public_line.back() == ' '))
        k.public_line.pop_back();
    std::error_code ec;
    fs::remove_all(dir, ec);
    return k;
}

// Needs root. When it returns, the namespace is in place and the port already listens, so a test
// can connect at once.
SshdServer::SshdServer(SshdOptions options) {
    if (::geteuid() != 0) throw std::runtime_error("the sshd fixture needs root (users, namespaces)");
    char tmpl[] = "/tmp/zorvan-sshd-XXXXXX";
    if (!::mkdtemp(tmpl)) throw std::runtime_error("mkdtemp failed");
    dir_ = tmpl;
    ::chmod(dir_.c_str(), 0755);  // the test users reach their homes through it
    fs::create_directories(dir_ / "home");
    ::chmod((dir_ / "home").c_str(), 0755);

    // Account files: the machine's entries plus (or changed for) the test users.
    auto passwd = lines_of(read_file("/etc/passwd"));
    auto shadow = lines_of(read_file("/etc/shadow"));
    auto group = lines_of(read_file("/etc/group"));
    // Users the machine does not know get consecutive ids, the same number for user and group:
    // 61000, then 61001.
    unsigned next_id = 61000;
    for (const auto& u : options.users) {
        // No password hashes to "*", so such a user can log in by key only.
        std::string hash = "*";
        if (u.password) hash = lines_of(run_command("printf '%s' " + shell_word(*u.password) + " | openssl passwd -6 -stdin")).at(0);
        fs::path home;
        uid_t uid = 0;
        gid_t gid = 0;
        bool known = false;
        for (const auto& l : passwd) {
            if (field(l, 0) == u.name) {
                known = true;
                uid = static_cast<uid_t>(std::stoul(field(l, 2)));
                gid = static_cast<gid_t>(std::stoul(field(l, 3)));
                home = field(l, 5);
            }
        }
        if (known) {
            // Replaces only the hash and keeps the ageing fields. For root in "root:*:19000:0" the
            // search starts at index 5, just past the first colon, finds the colon at 6 and keeps
            // ":19000:0".
            for (auto& l : shadow)
                if (field(l, 0) == u.name) l = u.name + ":" + hash + l.substr(l.find(':', u.name.size() + 1));
            // A known user's home is a system path: keys go into the folder bound over it.
            fs::path real_home;
            for (const auto& b : options.binds)
                if (b.target == home) real_home = b.source;
            if (!u.authorized_keys.empty() && real_home.empty())
                throw std::runtime_error("keys for " + u.name + " need a folder bound over " + home.string());
            // Empty when nothing is bound over the home. The block below is then skipped, which
            // keeps the machine's real home from being written to or changing owner.
            home = real_home;
        } else {
            uid = gid = next_id++;
            home = this->home(u.name);
            passwd.push_back(u.name + ":x:" + std::to_string(uid) + ":" + std::to_string(gid) + "::" + home.string() +
                             ":/bin/sh");
            shadow.push_back(u.name + ":" + hash + ":19000:0:99999:7:::");
            group.push_back(u.name + ":x:" + std::to_string(gid) + ":");
            fs::create_directories(home);
        }
        if (!home.empty()) {
            fs::create_directories(home / ".ssh");
            std::string keys;
            for (const auto& k : u.authorized_keys) keys += k + "\n";
            if (!u.authorized_keys.empty()) write_file(home / ".ssh" / "authorized_keys", keys, 0600);
            // The files were created by root, and authorized_keys is 0600: the user can read it
            // only after this change of owner, so it must follow the writes.
            run_command("chown -R " + std::to_string(uid) + ":" + std::to_string(gid) + " " + shell_word(home.string()));
        }
    }
    auto join = [](const std::vector<std::string>& ls) {
        std::string s;
        for (const auto& l : ls) s += l + "\n";
        return s;
    };
    fs::path accounts = dir_;
    if (options.private_etc) {
        // The copy must come before the account files are written, since those replace the copied
        // ones inside it.
        run_command("cp -a /etc " + shell_word((dir_ / "etc").string()));
        accounts = dir_ / "etc";
    }
    write_file(accounts / "passwd", join(passwd));
    write_file(accounts / "shadow", join(shadow), 0640);
    write_file(accounts / "group", join(group));

    run_command("ssh-keygen -q -t ed25519 -N '' -C '' -f " + (dir_ / "ssh_host_ed25519_key").string());
    // ssh-keygen -l prints the key size, the fingerprint, the comment and the type, parted by
    // spaces; field 1 is the "SHA256:..." part.
    fingerprint_ = field(run_command("ssh-keygen -lf " + host_key_pub().string()), 1, ' ');

    std::string config =
        "ListenAddress 127.0.0.1\n"
        "HostKey " + (dir_ / "ssh_host_ed25519_key").string() + "\n"
        "PidFile none\n"
        "UsePAM no\n"
        "PasswordAuthentication " + std::string(options.password_authentication ? "yes" : "no") + "\n"
        "KbdInteractiveAuthentication no\n"
        "PubkeyAuthentication yes\n"
        // No SHA-1 RSA signatures: an RSA login that succeeds signed with rsa-sha2.
        "PubkeyAcceptedAlgorithms ssh-ed25519,rsa-sha2-512,rsa-sha2-256\n"
        "PermitRootLogin yes\n"
        "StrictModes no\n"
        "UseDNS no\n"
        "PrintMotd no\n"
        "LogLevel DEBUG1\n"
        "Subsystem sftp /usr/lib/openssh/sftp-server\n";
    if (options.session_path) config += "SetEnv PATH=" + *options.session_path + "\n";
    write_file(dir_ / "sshd_config", config);

    // The socket is opened here and inherited by the launcher. That way the port is known to this
    // process, and early connections wait in the queue until the launcher accepts them.
    int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listener, 16) != 0 || ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        throw std::runtime_error("cannot listen on 127.0.0.1");
    }
    port_ = ntohs(addr.sin_port);
    int log_fd = ::open((dir_ / "sshd.log").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);

    // Everything the launcher needs is prepared here: after fork it only makes system calls.
    struct Mount {
        std::string source, target, type, data;
        unsigned long flags;
    };
    // A private /run and /var/log: sshd records logins and failed logins (utmp, wtmp, btmp,
    // lastlog) there, and a test's must never reach the machine's own.
    std::vector<Mount> mounts = {{"tmpfs", "/run", "tmpfs", "mode=0755", 0},
                                 {"tmpfs", "/var/log", "tmpfs", "mode=0755", 0}};
    if (options.private_etc) {
        mounts.push_back({(dir_ / "etc").string(), "/etc", "", "", MS_BIND});
    } else {
        for (const char* f : {"passwd", "shadow", "group"})
            mounts.push_back({(dir_ / f).string(), std::string("/etc/") + f, "", "", MS_BIND});
    }
    // These follow the /etc mount, so that a bind onto a path below /etc lands on top of it
    // instead of being hidden.
    for (const auto& b : options.binds) mounts.push_back({b.source.string(), b.target.string(), "", "", MS_BIND});
    for (const auto& [size, path] : options.small_filesystems)
        mounts.push_back({"tmpfs", path.string(), "tmpfs", "size=" + size + ",mode=1777", 0});
    // A private /tmp, last: what sessions stage there (uploads, mktemp) stays in this server's
    // folder, and the machine's /tmp is out of their sight. This folder itself lives in /tmp, so
    // it is first bound onto its own path inside the private one, and the recursive bind over /tmp
    // carries it along: sshd still finds its configuration, host key, log and the users' homes.
    fs::create_directories(tmp() / dir_.lexically_relative("/tmp"));
    ::chmod(tmp().c_str(), 01777);
    // For a folder /tmp/zorvan-sshd-ab12cd the relative part is zorvan-sshd-ab12cd. The sources of
    // the earlier mounts can lie in the machine's /tmp as well, so they must be mounted while it
    // is still visible.
    mounts.push_back({dir_.string(), (tmp() / dir_.lexically_relative("/tmp")).string(), "", "", MS_BIND});
    mounts.push_back({tmp().string(), "/tmp", "", "", MS_BIND | MS_REC});
    std::string config_path = (dir_ / "sshd_config").string();
    std::string log_path = (dir_ / "sshd.log").string();
    // -E, not -e: with a log on stderr, lines logged in a session's child before it runs the
    // command would reach that session's standard error.
    const char* argv[] = {"/usr/sbin/sshd", "-i", "-E", log_path.c_str(), "-f", config_path.c_str(), nullptr};
    // A fixed environment: nothing from the test's own variables reaches sshd.
    const char* envp[] = {"PATH=/usr/sbin:/usr/bin:/sbin:/bin", "LANG=C", nullptr};

    // The launcher says on this pipe when its namespace is in place. Until then it shares this
    // process's mount namespace, and the destructor, which ends every process of the launcher's
    // namespace, must not take the machine's for it.
    int ready[2];
    if (::pipe2(ready, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        ::close(ready[0]);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::unshare(CLONE_NEWNS) != 0) ::_exit(101);
        // Mounts may be shared with the machine's namespace even after unshare. Without making
        // them private first, the mounts below could spread back to the machine.
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) ::_exit(102);
        for (const auto& m : mounts) {
            if (::mount(m.source.c_str(), m.target.c_str(), m.type.empty() ? nullptr : m.type.c_str(), m.flags,
                        m.data.empty() ? nullptr : m.data.c_str()) != 0)
                ::_exit(103);
            // sshd wants this folder for its privilege separation, and the fresh tmpfs over /run
            // starts out empty.
            if (m.target == "/run" && ::mkdir("/run/sshd", 0755) != 0) ::_exit(104);
        }
        // Sent only after the last mount succeeded. Any earlier failure exits with a code from 101
        // to 104 that tells which step it was.
        if (::write(ready[1], "r", 1) != 1) ::_exit(106);
        ::close(ready[1]);
        while (true) {
            int c = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0) {
                if (errno == EINTR || errno == ECONNABORTED) continue;
                ::_exit(105);
            }
            pid_t child = ::fork();
            // Each connection leads a process group of its own, whose id is the child's pid.
            // freeze() and thaw() depend on that to signal a whole connection.
            if (child == 0) {
                ::setpgid(0, 0);
                ::dup2(c, 0);
                ::dup2(c, 1);
                ::dup2(log_fd, 2);
                ::execve(argv[0], const_cast<char* const*>(argv), const_cast<char* const*>(envp));
                ::_exit(127);
            }
            ::close(c);
            int status;
            // Reaping happens only after an accept, so ended connections stay zombies until the
            // next one arrives. That is why connection_groups() leaves out state Z.
            while (::waitpid(-1, &status, WNOHANG) > 0) {
            }
        }
    }
    ::close(ready[1]);
    ::close(listener);
    ::close(log_fd);
    char byte = 0;
    ssize_t got;
    // This process has closed its own write end, so a launcher that exits early makes the read
    // return 0 instead of blocking for good.
    do got = ::read(ready[0], &byte, 1);
    while (got < 0 && errno == EINTR);
    ::close(ready[0]);
    if (got != 1) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        fs::remove_all(dir_);
        throw std::runtime_error("the sshd launcher did not set up its namespace (exit status " +
                                 std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) + ")");
    }
    launcher_ = pid;
}

SshdServer::~SshdServer() {
    if (launcher_ > 0) {
        // Every process of the server's namespace: sshd, the sessions and whatever they started.
        std::string ns = mount_ns(launcher_);
        if (ns == mount_ns(::getpid())) ns.clear();  // never this process's own namespace
        // A process can fork between the snapshot and its kill; the next rounds catch such
        // children. The launcher is spared until last, then killed and reaped.
        for (int round = 0; round < 3; ++round) {
            for (const auto& p : processes())
                if (p.pid != launcher_ && !ns.empty() && mount_ns(p.pid) == ns) ::kill(p.pid, SIGKILL);
        }
        ::kill(launcher_, SIGKILL);
        int status;
        ::waitpid(launcher_, &status, 0);
    }
    // With an error code remove_all reports failure without throwing, which a destructor must not
    // do.
    std::error_code ec;
    fs::remove_all(dir_, ec);
}

std::string SshdServer::log() const { return read_file(dir_ / "sshd.log"); }

// The launcher's direct children that still run, one per connection. Each pid is also its process
// group's id.
std::vector<int> SshdServer::connection_groups() const {
    std::vector<int> out;
    for (const auto& p : processes())
        if (p.ppid == launcher_ && p.state != 'Z') out.push_back(p.pid);
    return out;
}

// Looks before it checks the clock, so an idle server gives true even with a zero timeout.
// Programs a session left behind under another parent do not count.
bool SshdServer::wait_idle(std::chrono::milliseconds timeout) const {
    auto end = std::chrono::steady_clock::now() + timeout;
    while (!connection_groups().empty()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

void SshdServer::set_password_authentication(bool on) {
    // Every connection is served by a fresh `sshd -i`, which reads the configuration anew.
    std::string config = read_file(dir_ / "sshd_config");
    const std::string yes = "PasswordAuthentication yes\n", no = "PasswordAuthentication no\n";
    const std::string& from = on ? no : yes;
    // When the setting already has the wanted value, the search finds nothing and the text is
    // written back unchanged. Connections already being served keep the setting they started with.
    if (auto at = config.find(from); at != std::string::npos) config.replace(at, from.size(), on ? yes : no);
    write_file(dir_ / "sshd_config", config);
}

// Stops the processes but leaves their TCP connections open, so a client sees a server gone
// silent. The launcher is not stopped, so new connections are still served. A process that moved
// to another group is not reached.
void SshdServer::freeze() const {
    for (int g : connection_groups()) ::kill(-g, SIGSTOP);
}

// Stopped processes are in state T, not Z, so the same groups are found again.
void SshdServer::thaw() const {
    for (int g : connection_groups()) ::kill(-g, SIGCONT);
}

}  // namespace zorvan::test

#include "tests/support/sandbox_server.h"

namespace zorvan::test {

std::filesystem::path SandboxServer::daemon_program() {
#ifdef ZORVAN_TEST_SUPPORT_BINARY_DIR
    return std::filesystem::path(ZORVAN_TEST_SUPPORT_BINARY_DIR) / "zorvan_daemon_program";
#else
    // Without the build folder the name is relative, so it depends on the working directory.
    return "zorvan_daemon_program";
#endif
}

// Binding to port 0 lets the system choose, and getsockname reads the choice back. The socket is
// closed before returning, so the port is not reserved: use it soon.
std::uint16_t free_loopback_port() {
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

}  // namespace zorvan::test
