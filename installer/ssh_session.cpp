/*
 * Establishes an authenticated SSH session and provides the waiting machinery used on it
 * afterwards. Connecting goes through a non-blocking TCP connect, the key exchange, the host key
 * check and authentication, in that order, so a changed host key stops it before credentials are
 * sent. Up to that point libssh calls are repeated around a plain socket poll; afterwards step()
 * drives a libssh event loop. Both ways wait in short slices and share the cancel flag and the
 * inactivity clock, which packet counters keep up to date.
 */
#include "installer/ssh_session.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fmt/format.h>
#include <libssh/callbacks.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include "base/logging.h"
#include "installer/detail/libssh_log.h"
#include "installer/detail/ssh_io.h"
#include "records/errors/typed_errors.h"

namespace zorvan::installer {

namespace {

using Clock = std::chrono::steady_clock;
// The longest single poll, and so roughly the longest delay before a cancel is noticed.
constexpr int slice_ms = 200;

std::string connect_context(const SshTarget& t) { return fmt::format("не удалось подключиться к {}:{}", t.host, t.port); }

struct AddrInfoFree {
    void operator()(addrinfo* a) const { freeaddrinfo(a); }
};

// Waits for events on fd in short slices; false when cancelled or the wait has run out.
enum class FdWait { ready, timed_out, cancelled };
FdWait wait_fd(int fd, short events, const std::shared_ptr<SshCancel>& cancel,
               std::optional<Clock::time_point> deadline) {
    while (true) {
        if (cancel && cancel->cancelled()) return FdWait::cancelled;
        int ms = slice_ms;
        if (deadline) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now()).count();
            if (left <= 0) return FdWait::timed_out;
            // Near the deadline the slice shrinks: with 50 ms left the poll lasts at most 50 ms.
            ms = static_cast<int>(std::min<long long>(ms, left));
        }
        pollfd p{fd, events, 0};
        int rc = ::poll(&p, 1, ms);
        if (rc > 0) return FdWait::ready;
        if (rc < 0 && errno != EINTR) return FdWait::ready;  // let the caller see the error
    }
}

// A TCP connection to the first resolved address that accepts one. The wait for each address
// lasts as long as the operating system's own connect attempt.
base::Result<int, std::string> tcp_connect(const SshTarget& t, const std::shared_ptr<SshCancel>& cancel) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    // The port is already a number, so no service name lookup is made.
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    std::string port = std::to_string(t.port);
    int rc = ::getaddrinfo(t.host.c_str(), port.c_str(), &hints, &found);
    if (rc != 0) return base::Err{std::string(gai_strerror(rc))};
    // Frees the whole list on every return below; the loop only borrows its nodes.
    std::unique_ptr<addrinfo, AddrInfoFree> list(found);
    std::string last = "адрес не найден";
    for (addrinfo* a = found; a != nullptr; a = a->ai_next) {
        // Non-blocking, so that connect() returns at once and the wait can be cancelled.
        // Close-on-exec keeps the socket out of programs this process starts.
        int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
        if (fd < 0) {
            last = std::strerror(errno);
            continue;
        }
        int err = 0;
        if (::connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
            err = errno;
            if (err == EINPROGRESS) {
                // With no deadline given, the answer is either ready or cancelled, so this one
                // comparison is enough.
                if (wait_fd(fd, POLLOUT, cancel, std::nullopt) == FdWait::cancelled) {
                    ::close(fd);
                    return base::Err{std::string("подключение отменено")};
                }
                // POLLOUT says only that the attempt has finished. SO_ERROR tells how: 0 for
                // connected, otherwise the reason, which replaces EINPROGRESS in err.
                socklen_t len = sizeof err;
                if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) err = errno;
            }
        }
        // The socket is handed over still non-blocking, and the caller now has to close it.
        if (err == 0) return fd;
        last = std::strerror(err);
        ::close(fd);
    }
    // When several addresses fail, only the last one's error is reported.
    return base::Err{last};
}

std::string base64_unpadded(const unsigned char* data, std::size_t len) {
    // Four characters for every started group of three bytes, plus one for the zero that
    // EVP_EncodeBlock appends. A 32-byte hash needs 44 + 1; the result is cut to 44 and loses one
    // '=', leaving 43.
    std::string out(4 * ((len + 2) / 3) + 1, '\0');
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), data, static_cast<int>(len));
    out.resize(static_cast<std::size_t>(n));
    while (!out.empty() && out.back() == '=') out.pop_back();
    return out;
}

// Waits for the socket as libssh asks (read, and write while output is pending).
SshSession::Impl::Wait wait_socket(SshSession::Impl& s) {
    using Wait = SshSession::Impl::Wait;
    if (s.cancelled()) return Wait::cancelled;
    // Packets handled since the last wait must move the clock before the remaining time is
    // computed, or they would count as silence.
    s.note_activity();
    int ms = s.next_slice_ms();
    if (ms == 0) return Wait::timed_out;
    short events = POLLIN;
    if (ssh_get_poll_flags(s.session) & SSH_WRITE_PENDING) events |= POLLOUT;
    pollfd p{ssh_get_fd(s.session), events, 0};
    ::poll(&p, 1, ms);
    // Also returned when the slice ran out or poll failed: the caller repeats its libssh call,
    // which finds out the state of the connection.
    return Wait::ready;
}

struct KeyFree {
    void operator()(ssh_key k) const { ssh_key_free(k); }
};
using KeyPtr = std::unique_ptr<ssh_key_struct, KeyFree>;

base::Result<std::string, std::string> server_fingerprint(ssh_session session) {
    ssh_key raw = nullptr;
    if (ssh_get_server_publickey(session, &raw) != SSH_OK || raw == nullptr) {
        return base::Err{std::string("сервер не предъявил ключ")};
    }
    // Owned from here, so the key is freed on the error return below as well.
    KeyPtr key(raw);
    unsigned char* hash = nullptr;
    std::size_t hash_len = 0;
    if (ssh_get_publickey_hash(key.get(), SSH_PUBLICKEY_HASH_SHA256, &hash, &hash_len) != SSH_OK || hash == nullptr) {
        return base::Err{std::string("ключ сервера не читается")};
    }
    std::string fp = "SHA256:" + base64_unpadded(hash, hash_len);
    // libssh allocated the hash, so its own function frees it, after the text has been made.
    ssh_clean_pubkey_hash(&hash);
    return fp;
}

// One authentication request, repeated while libssh waits for the server.
template <class Call>
std::variant<int, SshSession::Impl::Wait> auth_loop(SshSession::Impl& s, Call call) {
    while (true) {
        int rc = call();
        // The session is non-blocking, so the same request is repeated until libssh gives a final
        // code. The result holds that code, or the Wait that cut it short.
        if (rc != SSH_AUTH_AGAIN) return rc;
        auto w = wait_socket(s);
        if (w != SshSession::Impl::Wait::ready) return w;
    }
}

}  // namespace

// --- Impl ------------------------------------------------------------------------------------

SshSession::Impl::~Impl() {
    // The session leaves the event before either is freed, because the event refers to it. A
    // connect that failed early has no event yet.
    if (event != nullptr) {
        ssh_event_remove_session(event, session);
        ssh_event_free(event);
    }
    // No disconnect message of our own: freeing the session closes the transport.
    if (session != nullptr) ssh_free(session);
}

void SshSession::Impl::note_activity() {
    // Packets in both directions count, so a long upload stays active through its own traffic.
    std::uint64_t now = counter.in_packets + counter.out_packets;
    if (now != packets_seen) {
        packets_seen = now;
        last_activity = Clock::now();
    }
}

int SshSession::Impl::next_slice_ms() {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(last_activity + settings.inactivity_timeout -
                                                                       Clock::now())
                    .count();
    // Zero is reserved for an expired limit, and callers treat it as a timeout. Otherwise the
    // result is from 1 to 200: 5000 ms left gives 200, 80 ms left gives 80.
    if (left <= 0) return 0;
    return static_cast<int>(std::min<long long>(slice_ms, left));
}

// One turn of the event loop, during which channel callbacks can run. Once ended is set it stays
// set: the turn that ends the session names the reason, and later ones return failed.
SshSession::Impl::Wait SshSession::Impl::step() {
    if (ended) return Wait::failed;
    if (cancelled()) {
        ended = true;
        return Wait::cancelled;
    }
    if (!ssh_is_connected(session)) {
        ended = true;
        return Wait::failed;
    }
    int slice = next_slice_ms();
    if (slice == 0) {
        ended = true;
        return Wait::timed_out;
    }
    int rc = ssh_event_dopoll(event, slice);
    note_activity();
    // A poll error on a live connection does not end the session; the caller checks its condition
    // and may take another step.
    if (rc == SSH_ERROR && !ssh_is_connected(session)) {
        ended = true;
        return Wait::failed;
    }
    return Wait::ready;
}

// Only timeouts and cancels have their own text; for the rest libssh knows the cause better.
std::string SshSession::Impl::wait_failure(Wait w) const {
    switch (w) {
        case Wait::timed_out:
            return fmt::format("сервер не отвечает {} с — сессия закрыта",
                               std::chrono::duration_cast<std::chrono::seconds>(settings.inactivity_timeout).count());
        case Wait::cancelled:
            return "операция отменена";
        case Wait::ready:
        case Wait::failed:
            break;
    }
    return library_error();
}

std::string SshSession::Impl::library_error() const {
    // The text belongs to the session, so it is copied into the returned string. An empty message
    // counts as none and gives the general text.
    const char* e = session ? ssh_get_error(session) : nullptr;
    if (e != nullptr && *e != '\0') return e;
    return "соединение с сервером потеряно";
}

// --- SshSession ------------------------------------------------------------------------------

SshSession::SshSession(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
SshSession::SshSession(SshSession&&) noexcept = default;
SshSession& SshSession::operator=(SshSession&&) noexcept = default;
SshSession::~SshSession() = default;

// Needs a live impl_, so it must not be called on a moved-from session; cancel() checks for that
// case. The reference is valid as long as the session object holds its impl_.
const std::string& SshSession::host_fingerprint() const { return impl_->fingerprint; }

void SshSession::cancel() {
    if (impl_ && impl_->cancel) impl_->cancel->cancel();
}

std::string auth_refused_error(std::string_view user) {
    return fmt::format("сервер отклонил авторизацию пользователя {} — проверьте логин и пароль/ключ", user);
}

// Takes the binary key blob and gives the same form as server_fingerprint, so the two can be
// compared as text: "SHA256:" and 43 characters.
std::string fingerprint_of_blob(std::string_view blob) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(blob.data()), blob.size(), digest);
    return "SHA256:" + base64_unpadded(digest, sizeof digest);
}

base::Result<SshSession, ErrorChain> ssh_connect(const SshTarget& target, const SshSettings& settings,
                                                 std::shared_ptr<SshCancel> cancel) {
    detail::route_libssh_log();
    using Impl = SshSession::Impl;
    using Wait = Impl::Wait;
    auto fail_connect = [&](std::string cause) {
        return base::Err{ErrorChain(std::move(cause)).context(connect_context(target))};
    };

    auto fd = tcp_connect(target, cancel);
    if (!fd) return fail_connect(std::move(fd).error());

    auto impl = std::make_unique<Impl>();
    impl->settings = settings;
    // A session without a caller's cancel object gets its own, so cancel() works on it too. The
    // move comes after tcp_connect, which still needed the pointer.
    impl->cancel = cancel ? std::move(cancel) : std::make_shared<SshCancel>();
    impl->session = ssh_new();
    // Without a session nothing owns the socket yet, so this path closes it by hand.
    if (impl->session == nullptr) {
        ::close(*fd);
        return fail_connect("libssh: не удалось создать сессию");
    }
    ssh_session s = impl->session;
    // From here the session owns the socket and closes it when it is freed.
    socket_t sock = *fd;
    int no = 0;
    ssh_options_set(s, SSH_OPTIONS_FD, &sock);
    ssh_options_set(s, SSH_OPTIONS_HOST, target.host.c_str());
    ssh_options_set(s, SSH_OPTIONS_USER, target.user.c_str());
    // The library's defaults, not this machine's ssh_config; and no known_hosts, which would
    // otherwise reorder the host-key algorithms and so change which key (and pin) a server shows.
    ssh_options_set(s, SSH_OPTIONS_PROCESS_CONFIG, &no);
    ssh_options_set(s, SSH_OPTIONS_KNOWNHOSTS, "/dev/null");
    ssh_options_set(s, SSH_OPTIONS_GLOBAL_KNOWNHOSTS, "/dev/null");
    // These counters feed note_activity(); without them the inactivity clock would never be moved
    // forward.
    ssh_set_counters(s, nullptr, &impl->counter);
    // Makes libssh return SSH_AGAIN instead of waiting by itself, which would bypass cancel and
    // the inactivity limit.
    ssh_set_blocking(s, 0);
    // Silence is measured from here, so time spent on the TCP connect does not count.
    impl->last_activity = Clock::now();

    // Identification lines and the first key exchange.
    while (true) {
        int rc = ssh_connect(s);
        if (rc == SSH_OK) break;
        if (rc == SSH_ERROR) return fail_connect(impl->library_error());
        auto w = wait_socket(*impl);
        if (w != Wait::ready) return fail_connect(impl->wait_failure(w));
    }

    // The host key, before anything of the credentials leaves this machine.
    auto fp = server_fingerprint(s);
    if (!fp) return fail_connect(std::move(fp).error());
    // Compared as whole strings. Without an expected fingerprint the connection goes on, and the
    // caller can read the one shown through host_fingerprint().
    if (target.expected_fingerprint && *target.expected_fingerprint != *fp) {
        return base::Err{ErrorChain(records::HostKeyChanged{*target.expected_fingerprint, *fp})
                             .context(connect_context(target))};
    }
    impl->fingerprint = *fp;

    std::variant<int, Wait> answer;
    if (const auto* pw = std::get_if<SshPassword>(&target.auth)) {
        answer = auth_loop(*impl, [&] { return ssh_userauth_password(s, nullptr, pw->password.c_str()); });
        if (std::holds_alternative<Wait>(answer)) {
            return base::Err{ErrorChain(impl->wait_failure(std::get<Wait>(answer))).context("ошибка при проверке пароля")};
        }
        // Reported as an error only while the connection stands. If the server hung up instead of
        // answering, the code falls through to the refusal text below.
        if (std::get<int>(answer) == SSH_AUTH_ERROR && ssh_is_connected(s)) {
            return base::Err{ErrorChain(impl->library_error()).context("ошибка при проверке пароля")};
        }
    } else {
        const auto& k = std::get<SshKey>(target.auth);
        ssh_key raw = nullptr;
        // No prompt callback is passed, so an encrypted key without a passphrase fails here,
        // before any request is sent for it.
        int rc = ssh_pki_import_privkey_base64(k.private_key.c_str(), k.passphrase ? k.passphrase->c_str() : nullptr,
                                               nullptr, nullptr, &raw);
        if (rc != SSH_OK || raw == nullptr) {
            return base::Err{ErrorChain(k.passphrase ? "ключ не разобран: неверная фраза-пароль или неизвестный формат"
                                                     : "ключ не разобран: неизвестный формат или ключ зашифрован")
                                 .context("не удалось прочитать приватный ключ")};
        }
        // Has to outlive the loop below, since each repeated request uses the same key.
        KeyPtr key(raw);
        answer = auth_loop(*impl, [&] { return ssh_userauth_publickey(s, nullptr, key.get()); });
        if (std::holds_alternative<Wait>(answer)) {
            return base::Err{ErrorChain(impl->wait_failure(std::get<Wait>(answer))).context("ошибка при проверке ключа")};
        }
        if (std::get<int>(answer) == SSH_AUTH_ERROR && ssh_is_connected(s)) {
            return base::Err{ErrorChain(impl->library_error()).context("ошибка при проверке ключа")};
        }
    }
    // Denied, partial success, or a session that ended before the server answered.
    if (std::get<int>(answer) != SSH_AUTH_SUCCESS) return base::Err{ErrorChain(auth_refused_error(target.user))};

    // Waits on the established session go through this event, which also runs the channel
    // callbacks, instead of wait_socket().
    impl->event = ssh_event_new();
    if (impl->event == nullptr || ssh_event_add_session(impl->event, s) != SSH_OK) {
        return base::Err{ErrorChain("libssh: не удалось подготовить ожидание событий").context(connect_context(target))};
    }
    return SshSession(std::move(impl));
}

}  // namespace zorvan::installer
