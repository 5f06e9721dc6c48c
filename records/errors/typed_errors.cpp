/*
 * Turns typed errors into display text, debug text that names the alternative and its fields, and
 * ErrorBody replies with a code and params. Debug text passes free strings through q, while
 * display text inserts them as they are. CabinetError and DeviceLoginError hold a variant, which
 * their display and debug visit with a local struct of one overload per alternative, so a new
 * alternative does not compile until it is handled. Replies take most messages from display(), so
 * rewording one there changes the reply too.
 */
#include "records/errors/typed_errors.h"

namespace zorvan::records {

namespace {
// Writes s as a JSON string, so a quote or line break inside a value cannot be mistaken for the
// debug text around it: a"b comes out as "a\"b".
std::string q(std::string_view s) {
    json::Writer w;
    w.string(s);
    return w.take();
}
// The separator goes before each message but the first, so two give "a; b", one stands alone and
// an empty list gives empty text.
std::string join_messages(const std::vector<Refusal>& list) {
    std::string out;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (i) out += "; ";
        out += list[i].message;
    }
    return out;
}
}  // namespace

std::string HostKeyChanged::display() const {
    return "ключ сервера изменился (ожидался " + expected + ", получен " + got +
           ") — подключение остановлено";
}

std::string HostKeyChanged::debug() const {
    return "HostKeyChanged { expected: " + q(expected) + ", got: " + q(got) + " }";
}

std::string PairingCodeInvalid::debug() const { return "PairingCodeInvalid(" + q(reason) + ")"; }

std::string PreflightRefused::display() const {
    return "сервер не подходит: " + join_messages(problems);
}

std::string PreflightRefused::debug() const {
    std::string s = "PreflightRefused([";
    for (std::size_t i = 0; i < problems.size(); ++i) {
        if (i) s += ", ";
        s += problems[i].debug();
    }
    return s + "])";
}

std::string CabinetError::display() const {
    // Being local to a member function, the struct sees Transport and Server as CabinetError's own
    // nested types; DeviceLoginError has different types under the same names.
    struct V {
        std::string operator()(const Transport& t) const { return "нет связи с сайтом VOKLA: " + t.error; }
        std::string operator()(const Unauthorized&) const { return "сессия истекла"; }
        std::string operator()(const Server& s) const {
            return "сайт вернул " + std::to_string(s.status) + ": " + s.message;
        }
        // Shows the service's message alone; kind and retry_at appear only in debug() and in the
        // reply's params.
        std::string operator()(const Refused& r) const { return r.message; }
        std::string operator()(const Decode& d) const {
            return "не удалось разобрать ответ сайта: " + d.text;
        }
    };
    return std::visit(V{}, v);
}

std::string CabinetError::debug() const {
    struct V {
        std::string operator()(const Transport& t) const { return "Transport(" + q(t.error) + ")"; }
        std::string operator()(const Unauthorized&) const { return "Unauthorized"; }
        std::string operator()(const Server& s) const {
            return "Server { status: " + std::to_string(s.status) + ", message: " + q(s.message) +
                   " }";
        }
        std::string operator()(const Refused& r) const {
            // An absent retry_at prints None, while one that is present but empty prints Some("").
            return "Refused { kind: " + q(r.kind) + ", retry_at: " +
                   (r.retry_at ? "Some(" + q(*r.retry_at) + ")" : std::string("None")) +
                   ", message: " + q(r.message) + " }";
        }
        std::string operator()(const Decode& d) const { return "Decode(" + q(d.text) + ")"; }
    };
    return std::visit(V{}, v);
}

std::string DeviceLoginError::display() const {
    struct V {
        std::string operator()(const Transport& t) const { return "нет связи с сайтом VOKLA: " + t.error; }
        std::string operator()(const Server& s) const {
            std::string m = "сайт вернул ошибку: " + s.error;
            // Without a description the text ends at the error code; "denied" with "expired" ends
            // in "denied — expired".
            if (s.description) m += " — " + *s.description;
            return m;
        }
        std::string operator()(const Bad& b) const { return "неожиданный ответ сайта: " + b.text; }
    };
    return std::visit(V{}, v);
}

std::string DeviceLoginError::debug() const {
    struct V {
        std::string operator()(const Transport& t) const { return "Transport(" + q(t.error) + ")"; }
        std::string operator()(const Server& s) const {
            return "Server { error: " + q(s.error) + ", description: " +
                   (s.description ? "Some(" + q(*s.description) + ")" : std::string("None")) + " }";
        }
        std::string operator()(const Bad& b) const { return "Bad(" + q(b.text) + ")"; }
    };
    return std::visit(V{}, v);
}

ErrorBody cabinet_error_reply(const CabinetError& e) {
    struct V {
        // The whole error is kept beside the visited alternative because display() belongs to
        // CabinetError, not to its alternatives. The reference only has to last for the std::visit
        // call.
        const CabinetError& e;
        ErrorBody operator()(const CabinetError::Transport& t) const {
            return error_body_with_param(error_body_new(ErrorCode::CabinetUnreachable, e.display()),
                                         "detail", t.error);
        }
        ErrorBody operator()(const CabinetError::Unauthorized&) const {
            return error_body_new(ErrorCode::SessionExpired, "сессия истекла");
        }
        ErrorBody operator()(const CabinetError::Server& s) const {
            ErrorBody b = error_body_new(ErrorCode::CabinetServer, e.display());
            // status goes in as a JSON number, unlike the detail text, so a 503 can be compared
            // without parsing it.
            b.params.insert_or_assign("status", nlohmann::json(static_cast<std::uint64_t>(s.status)));
            return error_body_with_param(std::move(b), "detail", s.message);
        }
        ErrorBody operator()(const CabinetError::Refused& r) const {
            // Only these two exact spellings have codes of their own; any other kind, even an
            // empty one, becomes CabinetRefused. The original kind still goes into the params, so
            // "quota" gives CabinetRefused with kind "quota".
            ErrorCode code = r.kind == "share_disabled"    ? ErrorCode::ShareDisabled
                             : r.kind == "share_not_found" ? ErrorCode::ShareNotFound
                                                           : ErrorCode::CabinetRefused;
            ErrorBody b = error_body_with_param(error_body_new(code, r.message), "kind", r.kind);
            // The key is added only when there is a value, so whoever reads the reply must expect
            // it to be absent.
            if (r.retry_at) b = error_body_with_param(std::move(b), "retry_at", *r.retry_at);
            return b;
        }
        ErrorBody operator()(const CabinetError::Decode& d) const {
            return error_body_with_param(error_body_new(ErrorCode::CabinetDecode, e.display()),
                                         "detail", d.text);
        }
    };
    return std::visit(V{e}, e.v);
}

// Transport alone is singled out, with the HTTP client's bare error text as detail. Server and Bad
// share CabinetOauth, with the full display text as detail. Unlike a visitor, this compiles
// unchanged when an alternative is added, and the new one falls into CabinetOauth.
ErrorBody device_login_error_reply(const DeviceLoginError& e) {
    if (auto* t = std::get_if<DeviceLoginError::Transport>(&e.v)) {
        return error_body_with_param(error_body_new(ErrorCode::CabinetUnreachable, e.display()),
                                     "detail", t->error);
    }
    return refusal_with_detail(ErrorCode::CabinetOauth, e.display()).into_body();
}

}  // namespace zorvan::records
