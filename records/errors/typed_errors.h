#pragma once
// The typed errors that the application raises with fixed texts, the account-service and
// sign-in client errors, and their error replies.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "records/errors/error_body.h"
#include "records/errors/error_chain.h"

namespace zorvan::records {

// An account command found no sign-in.
struct LoginRequired {
    std::string display() const { return "нужно войти в аккаунт VOKLA"; }
    std::string debug() const { return "LoginRequired"; }
};

// The service refused the token and a forced refresh found no sign-in.
struct SessionExpired {
    std::string display() const { return "сессия истекла — войдите заново"; }
    std::string debug() const { return "SessionExpired"; }
};

// live_watch_chart without a running live connection.
struct StreamNotConnected {
    std::string display() const { return "поток данных не подключён"; }
    std::string debug() const { return "StreamNotConnected"; }
};

// The server's SSH host key is not the pinned one.
struct HostKeyChanged {
    std::string expected;
    std::string got;
    std::string display() const;
    std::string debug() const;
};

// The problems a server showed before installing, in the order the checks found them.
struct PreflightRefused {
    std::vector<Refusal> problems;
    std::string display() const;
    std::string debug() const;
};

// A pairing code that cannot be read; the reason is one of the pairing reader's fixed messages.
struct PairingCodeInvalid {
    std::string reason;
    std::string display() const { return reason; }
    std::string debug() const;
};

// The error of the account service client.
struct CabinetError {
    struct Transport {
        std::string error;  // the HTTP client's error text
    };
    struct Unauthorized {};
    struct Server {
        std::uint16_t status = 0;
        std::string message;
    };
    struct Refused {
        std::string kind;  // the service's own refusal code
        std::optional<std::string> retry_at;
        std::string message;
    };
    struct Decode {
        std::string text;  // the reading failure
    };
    std::variant<Transport, Unauthorized, Server, Refused, Decode> v;

    std::string display() const;
    std::string debug() const;
};

// The error of the device sign-in client.
struct DeviceLoginError {
    struct Transport {
        std::string error;
    };
    struct Server {
        std::string error;  // the error code the sign-in endpoint returned
        std::optional<std::string> description;
    };
    struct Bad {
        std::string text;
    };
    std::variant<Transport, Server, Bad> v;

    std::string display() const;
    std::string debug() const;
};

ErrorBody cabinet_error_reply(const CabinetError& e);
ErrorBody device_login_error_reply(const DeviceLoginError& e);

// An ErrorBody with that code and the error's own display text (not its causes') as message and
// as param "detail".
template <ChainError E>
ErrorBody error_body_from_error(ErrorCode code, const E& e) {
    return refusal_with_detail(code, display_text(e)).into_body();
}
inline ErrorBody error_body_from_error(ErrorCode code, const ErrorLink& link) {
    return refusal_with_detail(code, link.display()).into_body();
}

}  // namespace zorvan::records
