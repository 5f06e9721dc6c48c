#pragma once
// The one error type of the daemon client and its conversion into the error reply.
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "records/errors/error_body.h"

namespace zorvan::client {

// The texts of a failure, outermost first (a context text, then its causes).
using ErrorChain = std::vector<std::string>;

class ClientError {
public:
    // The daemon speaks another protocol version than this client.
    struct ProtocolMismatch {
        std::uint32_t daemon = 0;
        std::uint32_t client = 0;
    };
    // The server certificate's key is not the pinned one.
    struct PinMismatch {};
    // The daemon refused the access token (HTTP 401).
    struct Unauthorized {};
    // The daemon answered with an error body.
    struct Api {
        records::ErrorBody body;
        std::uint16_t status = 0;
    };
    // Anything else: transport failures and replies that cannot be read.
    struct Other {
        ErrorChain chain;
    };
    using Case = std::variant<ProtocolMismatch, PinMismatch, Unauthorized, Api, Other>;

    explicit ClientError(Case c) : case_(std::move(c)) {}
    static ClientError protocol_mismatch(std::uint32_t daemon, std::uint32_t client) {
        return ClientError(ProtocolMismatch{daemon, client});
    }
    static ClientError pin_mismatch() { return ClientError(PinMismatch{}); }
    static ClientError unauthorized() { return ClientError(Unauthorized{}); }
    static ClientError api(records::ErrorBody body, std::uint16_t status) {
        return ClientError(Api{std::move(body), status});
    }
    static ClientError other(ErrorChain chain) { return ClientError(Other{std::move(chain)}); }

    const Case& get() const { return case_; }
    template <class C>
    const C* as() const {
        return std::get_if<C>(&case_);
    }

    // The display text: the version sentence, the pin or token sentence, the daemon's message,
    // or the outermost text of the chain.
    std::string display() const;
    std::string debug() const;

    // The error reply that a command returns for this failure.
    records::ErrorBody into_body() const&;
    records::ErrorBody into_body() &&;

private:
    Case case_;
};

// The transport reply of a chain of texts (joined by ": "): timeouts and refused connections get
// their own codes; otherwise code "transport" with the cleaned text as message and "detail".
records::ErrorBody transport_body(const ErrorChain& chain);

}  // namespace zorvan::client
