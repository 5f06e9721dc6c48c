#pragma once
// A real OpenSSH server (Debian's /usr/sbin/sshd) for tests, on 127.0.0.1 at an ephemeral port,
// with its own configuration, host key and users. The machine's own sshd and its files are never
// touched: the server runs in a private mount namespace in which copies of /etc/passwd,
// /etc/shadow and /etc/group (the machine's entries plus the test users) are bound over the
// originals, a private /run holds the privilege-separation folder, a private /var/log the
// login records sshd keeps (btmp, wtmp, lastlog) and a folder of the server's own is its /tmp
// (see tmp()), where nothing of the machine's /tmp shows. Needs root.
//
//   zorvan::test::SshdServer sshd({.users = {{.name = "zpw", .password = "s3cret"},
//                                            {.name = "zkey", .authorized_keys = {pub_line}}}});
//   sshd.port();               // where it listens (each connection is served by `sshd -i`)
//   sshd.host_fingerprint();   // the host key's fingerprint as `ssh-keygen -lf` prints it
//   sshd.wait_idle(); sshd.log();   // sshd's own log (LogLevel DEBUG1) of every connection
//   sshd.set_password_authentication(false);   // later connections: keys only
//   sshd.freeze();             // stops every sshd serving a connection: a server that stops answering
//
// The server stops (and every process it started is killed) in the destructor.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace zorvan::test {

struct SshdUser {
    std::string name;
    std::optional<std::string> password{};       // no password: password login impossible
    std::vector<std::string> authorized_keys{};  // lines of ~/.ssh/authorized_keys
};

struct SshdBind {
    std::filesystem::path source;  // a folder or file of the test
    std::filesystem::path target;  // where the server sees it (must exist)
};

struct SshdOptions {
    std::vector<SshdUser> users{};
    bool password_authentication = true;
    // Folders bound over system paths inside the server's namespace (e.g. a sandboxed /root).
    std::vector<SshdBind> binds{};
    // A size-limited tmpfs mounted at each of these paths inside the namespace ("1M", path).
    std::vector<std::pair<std::string, std::filesystem::path>> small_filesystems{};
    // A private copy of the whole /etc (with the test users) instead of the three account files,
    // for scripts that change the account files themselves (useradd renames them).
    bool private_etc = false;
    // The PATH of the sessions, when set.
    std::optional<std::string> session_path{};
};

class SshdServer {
public:
    explicit SshdServer(SshdOptions options = {});
    ~SshdServer();
    SshdServer(const SshdServer&) = delete;
    SshdServer& operator=(const SshdServer&) = delete;

    std::string host() const { return "127.0.0.1"; }
    std::uint16_t port() const { return port_; }
    std::string host_fingerprint() const { return fingerprint_; }
    std::filesystem::path host_key_pub() const { return dir_ / "ssh_host_ed25519_key.pub"; }
    // The user's home folder (outside the namespace, visible to the test as well).
    std::filesystem::path home(const std::string& user) const { return dir_ / "home" / user; }
    // The folder of this server's files (configuration, keys, log).
    const std::filesystem::path& dir() const { return dir_; }
    // What the server's sessions see as /tmp. Besides what they write, it holds the (empty) folder
    // on which the server's own folder is bound inside the namespace.
    std::filesystem::path tmp() const { return dir_ / "tmp"; }

    // Everything sshd has logged so far.
    std::string log() const;
    // Waits until no connection is being served (so that its log is complete); false on timeout.
    bool wait_idle(std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
    // Turns password logins on or off for the connections that come after the call.
    void set_password_authentication(bool on);
    // Stops (SIGSTOP) or resumes every sshd process that serves a connection now.
    void freeze() const;
    void thaw() const;

private:
    std::vector<int> connection_groups() const;

    std::filesystem::path dir_;
    std::uint16_t port_ = 0;
    std::string fingerprint_;
    int launcher_ = -1;
};

// Runs a shell command line and gives its standard output; fails the test on a non-zero exit.
std::string run_command(const std::string& command);

// A new key pair made with ssh-keygen: the private key file's text and the public line.
struct TestKeyPair {
    std::string private_text;
    std::string public_line;
};
// type: "ed25519" or "rsa"; passphrase empty for an unencrypted key.
TestKeyPair make_test_key(const std::string& type, const std::string& passphrase = "");

}  // namespace zorvan::test
