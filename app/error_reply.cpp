/*
 * Maps a chain of errors to the single reply the page receives. One function recognises the typed
 * links, and the general walk returns the first match or falls back to an internal error. The
 * install and share variants wrap that walk: one replaces the fallback afterwards, the other looks
 * for one special case beforehand.
 */
#include "app/error_reply.h"

#include <optional>

namespace zorvan::app {

namespace {

using namespace zorvan::records;

// Returns nothing for a link of no listed type, which tells the caller to try the next one.
std::optional<ErrorBody> classify(const ErrorLink& link) {
    if (link.as<LoginRequired>() || link.as<SessionExpired>() || link.as<StreamNotConnected>()) {
        ErrorCode code = link.as<LoginRequired>()    ? ErrorCode::LoginRequired
                         : link.as<SessionExpired>() ? ErrorCode::SessionExpired
                                                     : ErrorCode::StreamNotConnected;
        // The message is this link's own text, without the context of the other links.
        return error_body_new(code, link.display());
    }
    if (link.as<PairingCodeInvalid>()) {
        return error_body_from_error(ErrorCode::PairingCodeInvalid, link);
    }
    if (const auto* h = link.as<HostKeyChanged>()) {
        ErrorBody b = error_body_new(ErrorCode::HostKeyChanged, link.display());
        b = error_body_with_param(std::move(b), "expected", h->expected);
        return error_body_with_param(std::move(b), "got", h->got);
    }
    if (const auto* r = link.as<Refusal>()) return r->into_body();
    // The first problem supplies the code, then the message is replaced by the text of the whole
    // refusal. With problems A and B the reply has A's code and "A; B" under "all".
    if (const auto* p = link.as<PreflightRefused>()) {
        std::string all;
        for (std::size_t i = 0; i < p->problems.size(); ++i) {
            if (i) all += "; ";
            all += p->problems[i].message;
        }
        // Without a problem to name, the reply is install_failed with the text as its detail;
        // "all" is there either way, empty for an empty list.
        ErrorBody b = p->problems.empty() ? error_body_from_error(ErrorCode::InstallFailed, link)
                                          : p->problems.front().into_body();
        b.message = link.display();
        return error_body_with_param(std::move(b), "all", std::move(all));
    }
    if (const auto* c = link.as<CabinetError>()) return cabinet_error_reply(*c);
    if (const auto* d = link.as<DeviceLoginError>()) return device_login_error_reply(*d);
    return std::nullopt;
}

}  // namespace

records::ErrorBody refusal_from_error(records::ErrorChain chain) {
    for (const auto& link : chain.links()) {
        if (auto body = classify(link)) return std::move(*body);
    }
    return error_body_client_internal(chain.joined(": "));
}

records::ErrorBody install_refusal_from_error(records::ErrorChain chain) {
    // The joined text has to be taken before the chain is moved into the call below.
    std::string joined = chain.joined(" — ");
    ErrorBody body = refusal_from_error(std::move(chain));
    // The fallback is recognised by its code, so any reply carrying the client_internal code is
    // replaced here.
    if (body.code == error_code_name(ErrorCode::ClientInternal)) {
        return refusal_with_detail(ErrorCode::InstallFailed, std::move(joined)).into_body();
    }
    return body;
}

records::ErrorBody share_refusal_from_error(records::ErrorChain chain) {
    // The failure's own error: the first link that is not a context text.
    for (const auto& link : chain.links()) {
        if (link.is_text()) continue;
        if (const auto* c = link.as<CabinetError>()) {
            const auto* s = std::get_if<CabinetError::Server>(&c->v);
            if (s && s->status == 404) {
                return error_body_new(ErrorCode::ShareUnsupported,
                                      "кабинет ещё не знает про ссылки на настройки");
            }
        }
        // Only the first link that is not text is examined. A 404 lying beneath another typed
        // error does not count and goes through the general walk.
        break;
    }
    return refusal_from_error(std::move(chain));
}

}  // namespace zorvan::app
