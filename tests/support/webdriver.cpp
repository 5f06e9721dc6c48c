/*
 * Runs child processes and a private D-Bus daemon for tests, and drives a browser window through a
 * local WebKitWebDriver over HTTP. Processes start in groups of their own, so that one signal also
 * reaches what they start, and their owning objects end them on destruction. WebDriver calls go
 * through one blocking request function that opens a fresh connection and throws on failure.
 * Session calls build their path from the id stored when the session was opened, so a session must
 * be open before titles, scripts, frames, keys or pictures are asked for.
 */
#include "tests/support/webdriver.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <stdexcept>
#include <thread>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <openssl/evp.h>

#include "tests/support/long_answer_script.h"

// POSIX leaves this declaration to the program.
extern char** environ;

namespace zorvan::test {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using namespace std::chrono_literals;

namespace {

// Going through a map leaves one entry per name, with the caller's value replacing an inherited
// one. Splitting at the first '=' keeps later ones in the value: "A=b=c" gives the name A and the
// value "b=c". Inherited entries without '=' are dropped.
std::vector<std::string> merged_env(const std::map<std::string, std::string>& extra) {
    std::map<std::string, std::string> all;
    for (char** e = environ; *e; ++e) {
        std::string kv = *e;
        auto eq = kv.find('=');
        if (eq != std::string::npos) all[kv.substr(0, eq)] = kv.substr(eq + 1);
    }
    for (const auto& [k, v] : extra) all[k] = v;
    std::vector<std::string> out;
    for (const auto& [k, v] : all) out.push_back(k + "=" + v);
    return out;
}

// Needs a non-empty argv, whose first entry is looked up on PATH. A negative descriptor leaves
// that output as inherited from the test.
pid_t spawn(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env, int out_fd,
            int err_fd) {
    // The pointer arrays below point into these strings and into argv, so both must stay alive and
    // unchanged until the process has been started.
    std::vector<std::string> envs = merged_env(env);
    std::vector<char*> cargv;
    for (const auto& a : argv) cargv.push_back(const_cast<char*>(a.c_str()));
    cargv.push_back(nullptr);
    std::vector<char*> cenv;
    for (const auto& e : envs) cenv.push_back(const_cast<char*>(e.c_str()));
    cenv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The duplicate made by dup2 stays open across exec, while the original, opened with
    // O_CLOEXEC, closes there.
    if (out_fd >= 0) posix_spawn_file_actions_adddup2(&actions, out_fd, 1);
    if (err_fd >= 0) posix_spawn_file_actions_adddup2(&actions, err_fd, 2);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // Its own process group, so that kill() also ends what it started.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    // Group 0 means a new group whose id is the child's own pid, which is why kill() can signal
    // the group as -pid_.
    posix_spawnattr_setpgroup(&attr, 0);
    pid_t pid = -1;
    int rc = posix_spawnp(&pid, cargv[0], &actions, &attr, cargv.data(), cenv.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    // posix_spawnp returns its error number instead of setting errno, so rc is what strerror is
    // given.
    if (rc != 0) throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(rc));
    return pid;
}

// The value -1 tells spawn to leave the output alone. O_APPEND matters when stdout and stderr name
// the same file: each write lands at the current end, so the two descriptors do not overwrite each
// other.
int open_out(const std::optional<std::filesystem::path>& file) {
    if (!file) return -1;
    return ::open(file->c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
}

}  // namespace

Child::Child(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
             const std::optional<std::filesystem::path>& stdout_file,
             const std::optional<std::filesystem::path>& stderr_file) {
    int out = open_out(stdout_file);
    int err = open_out(stderr_file);
    try {
        pid_ = spawn(argv, env, out, err);
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so the descriptors
        // are closed here by hand.
        if (out >= 0) ::close(out);
        if (err >= 0) ::close(err);
        throw;
    }
    if (out >= 0) ::close(out);
    if (err >= 0) ::close(err);
}

Child::~Child() { kill(); }

// The source gives up its pid, otherwise its destructor would end the process that now belongs to
// this object.
Child::Child(Child&& other) noexcept : pid_(other.pid_), status_(other.status_) { other.pid_ = -1; }

Child& Child::operator=(Child&& other) noexcept {
    if (this != &other) {
        // The process held so far is ended before its pid is overwritten; after that nothing could
        // signal or reap it.
        kill();
        pid_ = other.pid_;
        status_ = other.status_;
        other.pid_ = -1;
    }
    return *this;
}

// Asks without blocking and, when the process has ended, reaps it as well. From then on pid_ is
// -1, so that a number the system may give to another process is not signalled later.
bool Child::running() {
    if (pid_ <= 0) return false;
    int status = 0;
    pid_t r = ::waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
        // A death by signal is reported as shells do it: SIGTERM (15) gives 143 and SIGKILL (9)
        // gives 137. Neither kind of ending gives a negative number, so -1 stays free to mean a
        // timeout.
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        pid_ = -1;
        return false;
    }
    return true;
}

// Polls every 20 ms through running(), which also stores the status. After the process has been
// reaped, further calls return that status at once; for an object that never started one it is -1.
int Child::wait(std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (running()) {
        if (std::chrono::steady_clock::now() > deadline) return -1;
        std::this_thread::sleep_for(20ms);
    }
    return status_;
}

void Child::kill() {
    if (pid_ <= 0) return;
    ::kill(-pid_, SIGTERM);
    // The group gets 3 seconds to end after SIGTERM. Only if the child is still there does SIGKILL
    // follow, and the wait after it may block because that signal cannot be ignored.
    if (wait(3s) < 0 && pid_ > 0) {
        ::kill(-pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
    }
}

// Both outputs go to one temporary file, so a child that writes a lot cannot stall on a full pipe.
// After a timeout the output holds what was written so far, and the child is ended when the local
// object goes out of scope.
int run_program(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
                std::chrono::milliseconds timeout, std::string* output) {
    char path[] = "/tmp/zorvan-run-XXXXXX";
    int fd = ::mkstemp(path);
    // mkstemp is needed only for the unique name; Child opens the file again itself, in append
    // mode.
    if (fd >= 0) ::close(fd);
    std::optional<std::filesystem::path> out;
    if (fd >= 0) out = std::filesystem::path(path);
    Child child(argv, env, out, out);
    int status = child.wait(timeout);
    if (output && fd >= 0) {
        std::ifstream in(path);
        *output = std::string(std::istreambuf_iterator<char>(in), {});
    }
    if (fd >= 0) ::unlink(path);
    return status;
}

// Starts the daemon and blocks until it has reported its address, so a constructed object is ready
// for clients. The address comes through a pipe whose write end the daemon inherits under the same
// number that is given on its command line.
PrivateBus::PrivateBus() {
    int fds[2];
    if (::pipe(fds) != 0) throw std::runtime_error("pipe");
    std::vector<std::string> argv = {"dbus-daemon", "--session", "--nofork", "--print-address=" + std::to_string(fds[1])};
    std::vector<char*> cargv;
    for (auto& a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The daemon has no use for the read end; only the write end must reach it.
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    // Services the bus starts (keyring, accessibility bus) inherit these: they must not hold
    // the test's own output open after it ends.
    int devnull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (devnull >= 0) {
        posix_spawn_file_actions_adddup2(&actions, devnull, 0);
        posix_spawn_file_actions_adddup2(&actions, devnull, 1);
        posix_spawn_file_actions_adddup2(&actions, devnull, 2);
    }
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // Its own process group, so that the services it starts end with it.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attr, 0);
    int rc = posix_spawnp(&pid_, "dbus-daemon", &actions, &attr, cargv.data(), environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    if (devnull >= 0) ::close(devnull);
    ::close(fds[1]);
    if (rc != 0) {
        ::close(fds[0]);
        throw std::runtime_error("cannot start dbus-daemon");
    }
    char buf[512];
    std::string text;
    // The address may arrive in pieces, so reading goes on until the line is complete. The parent
    // has closed its own write end by now; otherwise a daemon that ended early would leave this
    // read waiting instead of giving end of file.
    while (text.find('\n') == std::string::npos) {
        ssize_t n = ::read(fds[0], buf, sizeof buf);
        if (n <= 0) break;
        text.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fds[0]);
    address_ = text.substr(0, text.find('\n'));
    if (address_.empty()) throw std::runtime_error("dbus-daemon gave no address");
}

namespace {

// Services a bus activated carry its address in their environment; some of them leave the bus's
// process group, so they are found by that address.
void end_services_of(const std::string& address) {
    if (address.empty()) return;
    const std::string starter = "DBUS_STARTER_ADDRESS=" + address;
    const std::string session = "DBUS_SESSION_BUS_ADDRESS=" + address;
    for (const auto& e : std::filesystem::directory_iterator("/proc")) {
        const std::string name = e.path().filename().string();
        // Process directories in /proc have purely numeric names; the others there are skipped,
        // and stol below gets only digits.
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        pid_t pid = static_cast<pid_t>(std::stol(name));
        // The test process may itself carry the address in its environment and must not end
        // itself.
        if (pid == ::getpid()) continue;
        // An environment that cannot be read, because the process is gone or belongs to another
        // user, comes out empty and matches nothing.
        std::ifstream in(e.path() / "environ", std::ios::binary);
        std::string env((std::istreambuf_iterator<char>(in)), {});
        std::size_t start = 0;
        while (start < env.size()) {
            std::size_t end = env.find('\0', start);
            if (end == std::string::npos) end = env.size();
            std::string_view var(env.data() + start, end - start);
            // The whole entry is compared, not a prefix, so a bus at a path ending in "bus1" does
            // not match one ending in "bus12". A program that the test started with this session
            // address matches too, not just services.
            if (var == starter || var == session) {
                ::kill(pid, SIGTERM);
                break;
            }
            start = end + 1;
        }
    }
}

}  // namespace

// Services are looked up first, then the daemon's group is ended and the daemon reaped. Scanning
// /proc can throw, and an exception leaving a destructor would end the test program, so it is
// swallowed and the daemon is still ended.
PrivateBus::~PrivateBus() {
    try {
        end_services_of(address_);
    } catch (...) {
    }
    if (pid_ > 0) {
        ::kill(-pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
}

// Binding to port 0 makes the system choose a free port. The acceptor closes on return so that
// another program can bind the number; the port is not reserved in between.
int free_port() {
    asio::io_context io;
    asio::ip::tcp::acceptor acceptor(io, asio::ip::tcp::endpoint(asio::ip::address_v4::loopback(), 0));
    return acceptor.local_endpoint().port();
}

WebDriver::WebDriver(const std::map<std::string, std::string>& env) {
    port_ = free_port();
    // The temporary hands its pid over in the move assignment, so its own destruction leaves the
    // driver running.
    driver_ = Child({"WebKitWebDriver", "--port=" + std::to_string(port_)}, env);
    auto deadline = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < deadline) {
        try {
            // Until the driver listens, the connection is refused and request throws, which counts
            // as not ready yet. If the deadline passes, the throw below still destroys driver_,
            // which ends the process.
            request("GET", "/status", nullptr);
            return;
        } catch (const std::exception&) {
            std::this_thread::sleep_for(100ms);
        }
    }
    throw std::runtime_error("WebKitWebDriver did not answer");
}

// The session is closed while the driver still runs; driver_ is destroyed only after this body.
WebDriver::~WebDriver() {
    try {
        if (has_session()) delete_session();
    } catch (...) {
    }
}

// A method other than GET and DELETE is sent as POST. A null body sends no content at all, while
// an empty object is sent as "{}".
nlohmann::json WebDriver::request(const std::string& method, const std::string& path, const nlohmann::json& body) {
    http::request<http::string_body> req(method == "GET" ? http::verb::get
                                         : method == "DELETE" ? http::verb::delete_
                                                              : http::verb::post,
                                         path, 11);
    req.set(http::field::host, "127.0.0.1:" + std::to_string(port_));
    req.set(http::field::connection, "close");
    if (!body.is_null()) {
        req.set(http::field::content_type, "application/json; charset=utf-8");
        req.body() = body.dump();
    }
    req.prepare_payload();
    // A hung driver (one still waiting for a browser that never came up, say) fails the call
    // instead of holding the test until the run's own limit. The limit is past the scripts' own
    // 120 s, so that a slow script is reported by the driver. Blocking calls would not keep it:
    // a socket's receive timeout only makes them poll again.
    asio::io_context io;
    beast::tcp_stream stream(io);
    // Set once, this is one deadline for connecting, sending and reading together, not 150 s for
    // each of them.
    stream.expires_after(150s);
    beast::flat_buffer buffer;
    http::response_parser<http::string_body> parser;
    // Screenshots come back as base64 text inside the JSON, which can exceed Beast's default limit
    // for a response body.
    parser.body_limit(64 * 1024 * 1024);
    beast::error_code failed;
    // Each asynchronous operation is run to its end before the next starts. run() returns once
    // there is no work left and leaves the context stopped, so without restart() the following
    // run() would return at once.
    const auto step = [&](const char* what) {
        io.run();
        io.restart();
        if (failed) throw std::runtime_error("WebDriver " + method + " " + path + ": " + what + ": " + failed.message());
    };
    stream.async_connect(asio::ip::tcp::endpoint(asio::ip::address_v4::loopback(), static_cast<unsigned short>(port_)),
                         [&](beast::error_code ec) { failed = ec; });
    step("connect");
    http::async_write(stream, req, [&](beast::error_code ec, std::size_t) { failed = ec; });
    step("send");
    http::async_read(stream, buffer, parser, [&](beast::error_code ec, std::size_t) { failed = ec; });
    step("reply");
    beast::error_code ec;
    stream.socket().shutdown(asio::ip::tcp::socket::shutdown_both, ec);
    // Parsing without exceptions gives a discarded value for bad text, so that the error can quote
    // the reply itself.
    auto reply = nlohmann::json::parse(parser.get().body(), nullptr, false);
    if (reply.is_discarded()) throw std::runtime_error("WebDriver reply is not JSON: " + parser.get().body());
    if (parser.get().result_int() >= 400) {
        throw std::runtime_error("WebDriver " + method + " " + path + ": " + reply.dump());
    }
    return reply;
}

void WebDriver::start_session(const std::string& binary, const std::vector<std::string>& args) {
    // A script may wait on the page for longer than the standard 30 s where a loaded machine
    // slows the page down; the tests' own deadlines say when waiting is a failure.
    nlohmann::json caps = {
        {"capabilities",
         {{"alwaysMatch",
           {{"webkitgtk:browserOptions", {{"binary", binary}, {"args", args}}}, {"timeouts", {{"script", 120000}}}}}}}};
    auto reply = request("POST", "/session", caps);
    // at() throws if the reply lacks the id, so session_ is set only from a complete answer. It
    // overwrites the former id: end an open session with delete_session() first.
    session_ = reply.at("value").at("sessionId").get<std::string>();
}

void WebDriver::attach_session(const std::string& address) {
    nlohmann::json caps = {
        {"capabilities",
         {{"alwaysMatch",
           {{"webkitgtk:browserOptions", {{"targetAddress", address}}}, {"timeouts", {{"script", 120000}}}}}}}};
    auto reply = request("POST", "/session", caps);
    session_ = reply.at("value").at("sessionId").get<std::string>();
}

void WebDriver::delete_session() {
    if (session_.empty()) return;
    // The id is cleared before the request, so that has_session() is false even if the driver
    // fails, and the destructor does not try again.
    std::string s = session_;
    session_.clear();
    try {
        request("DELETE", "/session/" + s, nullptr);
    } catch (const std::exception&) {
        // The window may already be gone (the program ended); the session is over either way.
    }
}

std::string WebDriver::title() {
    return request("GET", "/session/" + session_ + "/title", nullptr).at("value").get<std::string>();
}

std::string WebDriver::url() {
    return request("GET", "/session/" + session_ + "/url", nullptr).at("value").get<std::string>();
}

nlohmann::json WebDriver::execute(const std::string& script, const nlohmann::json& args) {
    // WebDriver wraps each result in an object under "value"; callers get only what is inside.
    return request("POST", "/session/" + session_ + "/execute/sync", {{"script", script}, {"args", args}}).at("value");
}

nlohmann::json WebDriver::execute_async(const std::string& script, const nlohmann::json& args) {
    return request("POST", "/session/" + session_ + "/execute/async", {{"script", script}, {"args", args}})
        .at("value");
}

void WebDriver::switch_to_frame(int index) {
    request("POST", "/session/" + session_ + "/frame", {{"id", index}});
}

// A null id is WebDriver's way to name the top-level page. It sits inside an object, so request
// still sends a body.
void WebDriver::switch_to_top_frame() { request("POST", "/session/" + session_ + "/frame", {{"id", nullptr}}); }

void WebDriver::press_keys(const std::vector<std::string>& keys) {
    nlohmann::json steps = nlohmann::json::array();
    for (const auto& k : keys) steps.push_back({{"type", "keyDown"}, {"value", k}});
    // For Shift and Tab the steps are Shift down, Tab down, Tab up, Shift up, so the modifier
    // covers the whole key press.
    for (auto k = keys.rbegin(); k != keys.rend(); ++k) steps.push_back({{"type", "keyUp"}, {"value", *k}});
    nlohmann::json body = {{"actions", {{{"type", "key"}, {"id", "keyboard"}, {"actions", steps}}}}};
    request("POST", "/session/" + session_ + "/actions", body);
    // Releasing the actions also resets the driver's input state, so that no key stays pressed for
    // the next call.
    request("DELETE", "/session/" + session_ + "/actions", nullptr);
}

std::string WebDriver::screenshot_base64() {
    // Drawn without compositing (no GPU), the window's picture is taken at the page's next paint,
    // and a page with nothing left to paint would leave the request waiting: a speck that changes
    // every frame while the picture is taken gives it that paint, and goes afterwards. A page that
    // cannot run it (gone, or between documents) is still asked for its picture.
    const auto quietly = [this](const char* script) {
        try {
            execute(script);
        } catch (const std::exception&) {
        }
    };
    quietly(R"(
        const speck = document.createElement('div');
        speck.dataset.role = 'screenshot-speck';
        speck.style.cssText = 'position:fixed;left:0;top:0;width:1px;height:1px;pointer-events:none;opacity:0.01;background:#000';
        document.documentElement.appendChild(speck);
        let frame = 0;
        const step = () => { if (!speck.isConnected) return; speck.style.opacity = frame++ % 2 ? '0.01' : '0.02'; requestAnimationFrame(step); };
        requestAnimationFrame(step);
        return true;)");
    std::string b64 = request("GET", "/session/" + session_ + "/screenshot", nullptr).at("value").get<std::string>();
    quietly("document.querySelectorAll('[data-role=screenshot-speck]').forEach(e => e.remove()); return true");
    return b64;
}

bool WebDriver::screenshot(const std::filesystem::path& file) {
    const std::string b64 = screenshot_base64();
    std::string bytes(b64.size(), '\0');
    int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.data()),
                            reinterpret_cast<const unsigned char*>(b64.data()), static_cast<int>(b64.size()));
    if (n < 0) return false;
    // EVP_DecodeBlock counts padding as decoded zero bytes, so these are cut off again. "TQ=="
    // decodes to n = 3 with pad = 2, which leaves the single byte "M".
    std::size_t pad = 0;
    if (b64.size() >= 1 && b64.back() == '=') ++pad;
    if (b64.size() >= 2 && b64[b64.size() - 2] == '=') ++pad;
    bytes.resize(static_cast<std::size_t>(n) - pad);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// The script's promise chain turns both outcomes into one text for the callback: an answer or a
// refusal carrying JSON passes through, and other errors become an object with transport_error.
// Text that is not JSON gives a discarded value, not an exception.
nlohmann::json invoke_in_page(WebDriver& driver, const std::string& cmd, const nlohmann::json& args) {
    // The shell's answer comes as the text of the message's refusal (see the page's transport).
    const char* script = R"(
        const done = arguments[arguments.length - 1];
        const answer = e => e && typeof e.message === 'string' && e.message.startsWith('{') ? e.message : null;
        // A long answer comes by a single-use key, taken as the page's transport takes it.
        )" ZORVAN_LONG_ANSWER_SCRIPT R"(
        window.webkit.messageHandlers.ipc.postMessage(JSON.stringify({cmd: arguments[0], args: arguments[1]}))
            .then(text => text, e => { const t = answer(e); if (t === null) throw e; return t; })
            .then(long)
            .then(text => done(text), e => done(JSON.stringify({transport_error: String(e)})));
    )";
    nlohmann::json text = driver.execute_async(script, nlohmann::json::array({cmd, args}));
    // The callback is expected to receive text; another type is handed back under the same key
    // that the script uses for its own errors.
    if (!text.is_string()) return {{"transport_error", text}};
    return nlohmann::json::parse(text.get<std::string>(), nullptr, false);
}

}  // namespace zorvan::test
