/*
 * Builds typed refusals, turns them into the error replies that are sent, and reads and writes
 * those replies as JSON. A Refusal holds an ErrorCode; into_body replaces it with its snake_case
 * name, while params and message pass through unchanged. The helpers for plain texts go through
 * refusal_with_detail and then into_body.
 */
#include "records/errors/error_body.h"

namespace zorvan::records {

// Callable only on a temporary or moved refusal: the content moves into the returned one, so calls
// can be chained without copying.
Refusal Refusal::with_param(std::string key, std::uint32_t value) && {
    // Widened to 64 bits so that the number is stored as an unsigned JSON integer.
    params.insert_or_assign(std::move(key), nlohmann::json(static_cast<std::uint64_t>(value)));
    return std::move(*this);
}

Refusal Refusal::with_param(std::string key, nlohmann::json value) && {
    params.insert_or_assign(std::move(key), std::move(value));
    return std::move(*this);
}

Refusal Refusal::with_param(std::string key, std::string value) && {
    params.insert_or_assign(std::move(key), nlohmann::json(std::move(value)));
    return std::move(*this);
}

// Copies, so the refusal stays usable; the overload below empties params and message into the body
// instead.
ErrorBody Refusal::into_body() const& {
    return ErrorBody{std::string(error_code_name(code)), params, message};
}

ErrorBody Refusal::into_body() && {
    return ErrorBody{std::string(error_code_name(code)), std::move(params), std::move(message)};
}

namespace {
// Two params print as {"a": 1, "b": 2}, in the map's key order; none print as {}.
std::string params_debug(const Params& p) {
    std::string s = "{";
    bool first = true;
    for (const auto& [k, v] : p) {
        if (!first) s += ", ";
        first = false;
        // The JSON writer quotes and escapes the key.
        json::Writer w;
        w.string(k);
        s += w.take();
        s += ": ";
        s += json::write_compact(v);
    }
    return s + "}";
}
std::string json_quoted(std::string_view s) {
    json::Writer w;
    w.string(s);
    return w.take();
}
}  // namespace

std::string Refusal::debug() const {
    return "Refusal { code: " + std::string(error_code_debug_name(code)) +
           ", params: " + params_debug(params) + ", message: " + json_quoted(message) + " }";
}

std::string error_body_debug(const ErrorBody& b) {
    return "ErrorBody { code: " + json_quoted(b.code) + ", params: " + params_debug(b.params) +
           ", message: " + json_quoted(b.message) + " }";
}

Refusal refusal_with_detail(ErrorCode code, std::string text) {
    // The text is copied into the message first, because the next line moves it away.
    Refusal r(code, text);
    r.params.insert_or_assign("detail", nlohmann::json(std::move(text)));
    return r;
}

ErrorBody refused_body(std::string text) {
    return refusal_with_detail(ErrorCode::Refused, std::move(text)).into_body();
}

ErrorBody error_body_new(ErrorCode code, std::string message) {
    return ErrorBody{std::string(error_code_name(code)), {}, std::move(message)};
}

ErrorBody error_body_with_param(ErrorBody body, std::string key, std::string value) {
    body.params.insert_or_assign(std::move(key), nlohmann::json(std::move(value)));
    return body;
}

ErrorBody error_body_client_internal(std::string text) {
    return refusal_with_detail(ErrorCode::ClientInternal, std::move(text)).into_body();
}

Result<ErrorBody, json::ReadError> read_error_body(std::string_view text) {
    return json::read_text<ErrorBody>(text);
}

std::string write_error_body(const ErrorBody& body) { return json::write_compact(body); }

void write_error_body(json::Writer& w, const ErrorBody& body) { json::write(w, body); }

}  // namespace zorvan::records
