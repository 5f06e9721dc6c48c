/*
 * Turns URLs of the scheme "vokla" into ten-character share codes and leaves the latest one in a
 * slot for the page to take. Links from the first start's arguments and from later starts both end
 * in handle_share_urls; the later ones get there through the listener that listen_share_links
 * registers, so that call must come before a later start can deliver anything here. Parsing
 * touches no shared state. The pending slot and the listener list each have their own mutex, and
 * neither is held while the shell or a listener is called.
 */
#include "app/share_link.h"

#include "base/logging.h"

namespace zorvan::app {
namespace log = base::log;

namespace {

constexpr std::string_view target = "vokla_zorvan_app_lib::share_link";

// Folds ASCII letters only, whatever the locale; bytes of multi-byte characters pass through
// unchanged.
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }
bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool equal_nocase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// The URL parser's preparation: surrounding C0 controls and spaces go, tabs and newlines
// anywhere are removed.
std::string prepare(std::string_view url) {
    while (!url.empty() && static_cast<unsigned char>(url.front()) <= 0x20) url.remove_prefix(1);
    while (!url.empty() && static_cast<unsigned char>(url.back()) <= 0x20) url.remove_suffix(1);
    // These go from inside the text too, so a link broken over two lines still reads as one.
    std::string out;
    for (char c : url) {
        if (c != '\t' && c != '\n' && c != '\r') out.push_back(c);
    }
    return out;
}

bool single_dot(std::string_view s) { return s == "." || equal_nocase(s, "%2e"); }
// Percent-encoded dots count as dots, so "%2E%2e" climbs one level just as ".." does.
bool double_dot(std::string_view s) {
    return s == ".." || equal_nocase(s, ".%2e") || equal_nocase(s, "%2e.") || equal_nocase(s, "%2e%2e");
}

// An empty port passes, so "cfg:" is as good as "cfg". "000443" shrinks to "443" and passes;
// "65536" fits five digits but fails the final comparison.
bool valid_port(std::string_view port) {
    if (port.size() > 5) {
        // Leading zeros are allowed; the value must still fit 16 bits.
        while (port.size() > 1 && port.front() == '0') port.remove_prefix(1);
        if (port.size() > 5) return false;
    }
    // At most five characters are left here, so the value stays below 100000 and cannot overflow.
    unsigned value = 0;
    for (char c : port) {
        if (!is_digit(c)) return false;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    return value <= 65535;
}

}  // namespace

std::optional<std::string> share_code_from_url(std::string_view raw) {
    std::string url = prepare(raw);
    std::string_view rest(url);

    // Scheme.
    auto colon = rest.find(':');
    if (colon == std::string_view::npos || colon == 0 || !is_alpha(rest[0])) return std::nullopt;
    std::string_view scheme = rest.substr(0, colon);
    for (char c : scheme) {
        if (!(is_alpha(c) || is_digit(c) || c == '+' || c == '-' || c == '.')) return std::nullopt;
    }
    if (!equal_nocase(scheme, "vokla")) return std::nullopt;
    rest.remove_prefix(colon + 1);

    // Host: only an authority ("//") has one; "vokla:cfg/..." has none.
    if (rest.substr(0, 2) != "//") return std::nullopt;
    rest.remove_prefix(2);
    auto auth_end = rest.find_first_of("/?#");
    std::string_view authority = rest.substr(0, auth_end);
    // With no delimiter auth_end is npos, and substr(npos) would throw; the empty view makes the
    // path check below refuse the URL instead.
    rest = auth_end == std::string_view::npos ? std::string_view() : rest.substr(auth_end);
    // The last '@' ends the user information: "a@b@cfg" leaves "cfg".
    if (auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
    std::string_view host = authority;
    if (auto port_colon = authority.rfind(':');
        port_colon != std::string_view::npos && authority.find(']') == std::string_view::npos) {
        host = authority.substr(0, port_colon);
        if (!valid_port(authority.substr(port_colon + 1))) return std::nullopt;
    }
    if (!equal_nocase(host, "cfg")) return std::nullopt;

    // Path, up to the query or fragment, with dot segments resolved.
    std::string_view path = rest.substr(0, rest.find_first_of("?#"));
    if (path.empty() || path.front() != '/') return std::nullopt;
    // The segments are views into `url`, which must stay unchanged until the code is copied out.
    std::vector<std::string_view> segments;
    std::string_view p = path.substr(1);
    while (true) {
        auto slash = p.find('/');
        std::string_view seg = p.substr(0, slash);
        bool last = slash == std::string_view::npos;
        if (double_dot(seg)) {
            // A ".." at the root has nothing to remove and is ignored. For "/a/../abcde12345", "a"
            // is pushed, then popped, and one segment remains.
            if (!segments.empty()) segments.pop_back();
            // A dot segment at the end stands for a folder, so it leaves an empty last segment,
            // which the length check refuses.
            if (last) segments.emplace_back();
        } else if (single_dot(seg)) {
            if (last) segments.emplace_back();
        } else {
            segments.push_back(seg);
        }
        if (last) break;
        p.remove_prefix(slash + 1);
    }
    // A trailing slash counts as a second, empty segment, so "/abcde12345/" is refused.
    if (segments.size() != 1) return std::nullopt;
    std::string_view segment = segments.front();
    if (segment.size() != 10) return std::nullopt;
    std::string code;
    for (char c : segment) {
        if (!(is_alpha(c) || is_digit(c))) return std::nullopt;
        code.push_back((c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c);
    }
    return code;
}

namespace {

bool has_deep_link_scheme(std::string_view arg) {
    auto colon = arg.find(':');
    return colon != std::string_view::npos && equal_nocase(arg.substr(0, colon), "vokla");
}

}  // namespace

DeepLinks::DeepLinks(std::vector<std::string> start_args) : start_args_(std::move(start_args)) {}

void DeepLinks::on_new_url(std::function<void(const nlohmann::json&)> listener) {
    std::lock_guard lock(mutex_);
    listeners_.push_back(std::move(listener));
}

// Takes no lock: start_args_ is set in the constructor and not changed afterwards.
std::vector<std::string> DeepLinks::current() const {
    std::vector<std::string> urls;
    for (std::size_t i = 1; i < start_args_.size(); ++i) {
        if (has_deep_link_scheme(start_args_[i])) urls.push_back(start_args_[i]);
    }
    return urls;
}

void DeepLinks::handle_cli_args(const std::vector<std::string>& args) {
    if (args.size() != 2 || !has_deep_link_scheme(args[1])) return;
    nlohmann::json payload = nlohmann::json::array({args[1]});
    std::vector<std::function<void(const nlohmann::json&)>> listeners;
    {
        std::lock_guard lock(mutex_);
        // The listeners run on a copy, outside the lock, so one that registers another listener
        // does not deadlock.
        listeners = listeners_;
    }
    for (auto& l : listeners) l(payload);
}

void handle_share_urls(AppHandle& app, ShareLinks& links, const std::vector<std::string>& urls) {
    if (urls.empty()) return;
    std::optional<std::string> code;
    for (const std::string& url : urls) {
        code = share_code_from_url(url);
        if (code) break;
    }
    if (!code) {
        log::warn(target, "ссылка не про настройку, пропущена");
        return;
    }
    log::info(target, "ссылка на настройку " + *code);
    {
        std::lock_guard lock(links.mutex);
        // The code is in the slot before the event goes out, because the event carries no code and
        // the page may come for it at once.
        links.pending = *code;
    }
    app.focus_main_window();
    app.emit("share-link", nullptr);
}

void listen_share_links(AppHandle& app, ShareLinks& links, DeepLinks& deep_links) {
    // The listener keeps references, so `app` and `links` must outlive every delivery from
    // `deep_links`.
    deep_links.on_new_url([&app, &links](const nlohmann::json& payload) {
        if (!payload.is_array()) return;
        std::vector<std::string> urls;
        for (const auto& item : payload) {
            // One element that is not a string drops the whole delivery, including links collected
            // before it.
            if (!item.is_string()) return;
            urls.push_back(item.get<std::string>());
        }
        handle_share_urls(app, links, urls);
    });
    std::vector<std::string> start = deep_links.current();
    if (!start.empty()) handle_share_urls(app, links, start);
}

void single_instance_callback(AppHandle& app, DeepLinks& deep_links, const std::vector<std::string>& args,
                              const std::string& /*cwd*/) {
    deep_links.handle_cli_args(args);
    // Runs whether or not a link was given, so a plain second start still brings the window
    // forward.
    app.focus_main_window();
}

}  // namespace zorvan::app
