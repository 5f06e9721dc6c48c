/*
 * Turns a client failure into text for people, text for debugging, or the error body a command
 * returns. The variant's alternative picks the text or code, and the version, pin and token
 * sentences are shared between display() and into_body(). A failure that holds a chain goes
 * through transport_body, which joins the texts, looks for timeout and refusal markers, and
 * otherwise returns the joined text with URLs and extra white space removed.
 */
#include "client/client_error.h"

#include <cstdint>

#include "base/utf8.h"

namespace zorvan::client {

namespace {

constexpr char kPinMismatchText[] =
    "сертификат сервера не совпадает с сохранённым при установке. Соединение прервано: "
    "возможно, это другой сервер. Переустановите демон мастером, если вы меняли VPS.";
constexpr char kUnauthorizedText[] =
    "сервер отклонил токен доступа — требуется повторное подключение";
constexpr char kFeatureMissingText[] = "сервер работает на более старой сборке — обновите его";

std::string mismatch_text(const ClientError::ProtocolMismatch& m) {
    // The side with the lower version is the one to update: client 3 against daemon 4 asks for a
    // newer app. into_body picks its code by the same comparison, so the two must change together.
    if (m.client < m.daemon) {
        return "терминал использует протокол v" + std::to_string(m.client) + ", демон — v" +
               std::to_string(m.daemon) + ": обновите приложение";
    }
    return "демон использует протокол v" + std::to_string(m.daemon) + ", терминал — v" +
           std::to_string(m.client) + ": обновите демон";
}

// Lower case for the substring tests: ASCII, Latin-1, Greek and Cyrillic capitals.
char32_t lower_cp(char32_t c) {
    if (c >= 'A' && c <= 'Z') return c + 32;
    // 0xD7 is the multiplication sign and has no lower case.
    if ((c >= 0xC0 && c <= 0xDE && c != 0xD7)) return c + 32;
    // 0x3A2 is an unassigned gap between the Greek capitals.
    if (c >= 0x391 && c <= 0x3AB && c != 0x3A2) return c + 32;
    if (c >= 0x410 && c <= 0x42F) return c + 32;
    // These capitals lie 80 below their lower case: Ё, U+0401, becomes U+0451.
    if (c >= 0x400 && c <= 0x40F) return c + 80;
    return c;
}

std::string lowered(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        std::size_t start = i;
        bool valid = false;
        // decode_utf8 moves i past what it read, so the bytes from start to i are the source of
        // this step.
        char32_t cp = base::decode_utf8(s, i, &valid);
        if (!valid) {
            // Bytes that are no character stay as they are: only the markers are looked for.
            out.append(s, start, i - start);
            continue;
        }
        base::append_utf8(out, lower_cp(cp));
    }
    return out;
}

// Cuts every " for url (" up to and including the next ")" (to the end when none follows).
std::string cut_urls(const std::string& s) {
    static const std::string marker = " for url (";
    std::string out;
    std::size_t pos = 0;
    while (true) {
        // For example, "read failed for url (X): reset" becomes "read failed: reset".
        std::size_t at = s.find(marker, pos);
        if (at == std::string::npos) {
            out.append(s, pos, std::string::npos);
            break;
        }
        out.append(s, pos, at - pos);
        std::size_t close = s.find(')', at + marker.size());
        // With no closing bracket the end of the URL is unknown, so the rest is dropped.
        if (close == std::string::npos) break;
        pos = close + 1;
    }
    return out;
}

// Every run of white space becomes one space; none is left at either end.
std::string squeeze_white_space(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    bool pending_space = false;
    for (std::size_t i = 0; i < s.size();) {
        std::size_t start = i;
        char32_t cp = base::decode_utf8(s, i);
        if (base::is_white_space(cp)) {
            // The space is held back until another visible character comes, so trailing white
            // space adds none, and an empty output drops the leading one: " a \t b " gives "a b".
            pending_space = !out.empty();
            continue;
        }
        if (pending_space) out += ' ';
        pending_space = false;
        out.append(s, start, i - start);
    }
    return out;
}

std::string joined(const ErrorChain& chain) {
    std::string text;
    for (std::size_t i = 0; i < chain.size(); ++i) {
        if (i) text += ": ";
        text += chain[i];
    }
    return text;
}

}  // namespace

records::ErrorBody transport_body(const ErrorChain& chain) {
    using records::ErrorCode;
    std::string text = joined(chain);
    std::string lower = lowered(text);
    // Timeouts are tested first, so a text with both kinds of marker counts as a timeout. The
    // lowered copy serves the search alone; the fallback message keeps its original case.
    if (lower.find("timed out") != std::string::npos || lower.find("timeout") != std::string::npos) {
        return records::error_body_new(ErrorCode::TransportTimeout, "сервер не ответил вовремя");
    }
    // 61 and 111 are the system error numbers of a refused connection on macOS and Linux; they
    // catch messages that word it differently.
    if (lower.find("connection refused") != std::string::npos ||
        lower.find("os error 61") != std::string::npos ||
        lower.find("os error 111") != std::string::npos) {
        return records::error_body_new(ErrorCode::TransportRefused,
                                       "сервер не принимает соединения");
    }
    return records::refusal_with_detail(ErrorCode::Transport, squeeze_white_space(cut_urls(text)))
        .into_body();
}

std::string ClientError::display() const {
    struct V {
        std::string operator()(const ProtocolMismatch& m) const { return mismatch_text(m); }
        std::string operator()(const PinMismatch&) const { return kPinMismatchText; }
        std::string operator()(const Unauthorized&) const { return kUnauthorizedText; }
        std::string operator()(const Api& a) const { return a.body.message; }
        // Just the outermost text is shown, while into_body looks at the whole chain: {"request
        // failed", "connection refused"} displays as "request failed" but becomes
        // TransportRefused.
        std::string operator()(const Other& o) const {
            return o.chain.empty() ? std::string() : o.chain.front();
        }
    };
    return std::visit(V{}, case_);
}

std::string ClientError::debug() const {
    struct V {
        std::string operator()(const ProtocolMismatch& m) const {
            return "ProtocolMismatch { daemon: " + std::to_string(m.daemon) +
                   ", client: " + std::to_string(m.client) + " }";
        }
        std::string operator()(const PinMismatch&) const { return "PinMismatch"; }
        std::string operator()(const Unauthorized&) const { return "Unauthorized"; }
        std::string operator()(const Api& a) const {
            return "Api { body: " + records::error_body_debug(a.body) +
                   ", status: " + std::to_string(a.status) + " }";
        }
        std::string operator()(const Other& o) const {
            // The chain is written as a JSON array, so quotes and line breaks inside its texts are
            // escaped.
            return "Other(" + records::json::write_compact(o.chain) + ")";
        }
    };
    return std::visit(V{}, case_);
}

records::ErrorBody ClientError::into_body() const& {
    using records::ErrorCode;
    if (auto* m = as<ProtocolMismatch>()) {
        auto code = m->client < m->daemon ? ErrorCode::TerminalOutdated : ErrorCode::DaemonOutdated;
        return records::Refusal(code, mismatch_text(*m))
            .with_param("daemon", m->daemon)
            .with_param("client", m->client)
            .into_body();
    }
    if (as<PinMismatch>()) return records::error_body_new(ErrorCode::PinMismatch, kPinMismatchText);
    if (as<Unauthorized>()) {
        return records::error_body_new(ErrorCode::Unauthorized, kUnauthorizedText);
    }
    if (auto* a = as<Api>()) {
        // A 404 with code "refused" is taken as a route this daemon does not have; a 404 with
        // another code is passed on unchanged.
        if (a->status == 404 && a->body.code == "refused") {
            return records::error_body_new(ErrorCode::DaemonFeatureMissing, kFeatureMissingText);
        }
        return a->body;
    }
    // The four other alternatives have returned by now, so this pointer is not null. A new
    // alternative needs its own branch above.
    return transport_body(as<Other>()->chain);
}

records::ErrorBody ClientError::into_body() && {
    if (auto* a = std::get_if<Api>(&case_)) {
        // An expiring error gives its body away instead of copying it. The excluded 404 case must
        // match the test in the const overload, which handles it and the other alternatives.
        if (!(a->status == 404 && a->body.code == "refused")) return std::move(a->body);
    }
    return static_cast<const ClientError&>(*this).into_body();
}

}  // namespace zorvan::client
