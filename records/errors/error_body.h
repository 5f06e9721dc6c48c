#pragma once
// Refusal: the typed error with a code that every layer raises. ErrorBody: the error reply of
// every command and of the daemon's failed replies, {code, params, message}.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "records/errors/error_code.h"
#include "records/json/json.h"

namespace zorvan::records {

using json::Params;

struct ErrorBody {
    // The snake_case name of the code, or whatever code text the daemon sent.
    std::string code;
    // Named values for the message, keys in ascending byte order; left out of the JSON when empty.
    Params params;
    std::string message;

    static constexpr std::string_view json_name = "ErrorBody";
    static constexpr auto json_fields() {
        using namespace json;
        return fields(field("code", &ErrorBody::code),
                      field("params", &ErrorBody::params).or_default().skip_if_empty(),
                      field("message", &ErrorBody::message));
    }
    bool operator==(const ErrorBody&) const = default;
};

struct Refusal {
    ErrorCode code = ErrorCode::Internal;
    Params params;
    std::string message;

    Refusal() = default;
    // A refusal with that code and message and no params.
    Refusal(ErrorCode c, std::string msg) : code(c), message(std::move(msg)) {}

    // Sets params[key] (replacing a value already there).
    Refusal with_param(std::string key, std::uint32_t value) &&;
    Refusal with_param(std::string key, nlohmann::json value) &&;
    Refusal with_param(std::string key, std::string value) &&;

    ErrorBody into_body() const&;
    ErrorBody into_body() &&;

    // The display text of a refusal is its message alone.
    std::string display() const { return message; }
    // Refusal { code: CamelCase, params: {...}, message: "..." }
    std::string debug() const;
    bool operator==(const Refusal&) const = default;
};

// {code, params: {"detail": text}, message: text}.
Refusal refusal_with_detail(ErrorCode code, std::string text);
// The body of a failed daemon reply that is no ErrorBody: code "refused", the text as message
// and as param "detail".
ErrorBody refused_body(std::string text);

ErrorBody error_body_new(ErrorCode code, std::string message);
// The same body with params[key] set to the value as a JSON string.
ErrorBody error_body_with_param(ErrorBody body, std::string key, std::string value);
// Code client_internal, the text as message and as param "detail".
ErrorBody error_body_client_internal(std::string text);

// An ErrorBody at the reader's position, in either form (for hand-written readers); the optional
// form gives none for null.
inline void error_body_from_reader(json::TextReader& r, ErrorBody& out) {
    json::Codec<ErrorBody>::read(r, out);
}
inline void opt_error_body_from_reader(json::TextReader& r, std::optional<ErrorBody>& out) {
    json::Codec<std::optional<ErrorBody>>::read(r, out);
}

// Reads the whole body of a failed daemon reply.
Result<ErrorBody, json::ReadError> read_error_body(std::string_view text);
// Compact JSON text: "code", "params" only when not empty, "message". The one form in which an
// error reply leaves the process, whatever built it.
std::string write_error_body(const ErrorBody& body);
void write_error_body(json::Writer& w, const ErrorBody& body);
// Debug form for diagnostics.
std::string error_body_debug(const ErrorBody& body);

}  // namespace zorvan::records
