#pragma once
// One SSH connection to the user's server: TCP connect, key exchange, the host-key check against
// an optional pin (trust on first use when there is none), then one authentication.
//
//   SshSession s = *ssh_connect({.host = "203.0.113.7", .port = 22, .user = "root",
//                                .auth = SshPassword{pw}, .expected_fingerprint = pin});
//   s.host_fingerprint();   // "SHA256:..." as `ssh-keygen -lf` prints it
//   ssh_run_script(s, script); sftp_upload(s, path, bytes);   // one at a time
//
// Every call here blocks the calling thread: run them on the pool for blocking work, never on
// the window's thread or the network event loop. No wait is unbounded: a connection on which
// nothing moves for the inactivity timeout (300 s) ends, and a cancel() from any thread ends
// the operation in progress within a fraction of a second. One session serves one thread at a
// time.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "base/result.h"
#include "records/errors/error_chain.h"

namespace zorvan::installer {

using records::ErrorChain;

struct SshPassword {
    std::string password;
};
struct SshKey {
    std::string private_key;  // the whole private key file as text
    std::optional<std::string> passphrase;
};
// The credentials of one login. Both kinds are secrets: nothing here logs them.
using SshAuth = std::variant<SshPassword, SshKey>;

struct SshTarget {
    std::string host;  // host name or literal address, used verbatim
    std::uint16_t port = 22;
    std::string user;
    SshAuth auth;
    // The pinned host-key fingerprint; absent: any host key is accepted and reported.
    std::optional<std::string> expected_fingerprint;
};

struct SshSettings {
    // The session ends when nothing has been received or sent for this long.
    std::chrono::milliseconds inactivity_timeout = std::chrono::seconds(300);
};

// Shared between the thread that runs a session's calls and whoever may want to stop them.
class SshCancel {
public:
    void cancel() { flag_.store(true, std::memory_order_relaxed); }
    bool cancelled() const { return flag_.load(std::memory_order_relaxed); }

private:
    std::atomic<bool> flag_{false};
};

class SshSession {
public:
    struct Impl;
    explicit SshSession(std::unique_ptr<Impl> impl);
    SshSession(SshSession&&) noexcept;
    SshSession& operator=(SshSession&&) noexcept;
    ~SshSession();  // ends the session and closes the connection

    // The fingerprint of the host key seen during the handshake, or "unknown".
    const std::string& host_fingerprint() const;
    // Stops the call in progress (from any thread); later calls fail at once.
    void cancel();
    Impl& impl() { return *impl_; }

private:
    std::unique_ptr<Impl> impl_;
};

// Connects, checks the host key and authenticates. The private key is decoded only after the
// host-key check has passed; a pin mismatch fails with HostKeyChanged before any authentication.
base::Result<SshSession, ErrorChain> ssh_connect(const SshTarget& target, const SshSettings& settings = {},
                                                 std::shared_ptr<SshCancel> cancel = nullptr);

// "сервер отклонил авторизацию пользователя {user} — проверьте логин и пароль/ключ"
std::string auth_refused_error(std::string_view user);

// "SHA256:" and the unpadded base64 of the SHA-256 of a public key blob (its wire encoding).
std::string fingerprint_of_blob(std::string_view blob);

}  // namespace zorvan::installer
