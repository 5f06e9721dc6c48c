#pragma once
// The pairing code: everything a second device needs to work with the user's daemon, as the
// text "zorvan1:" + unpadded URL-safe base64 of the JSON {"h","p","s","t"}.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "records/errors/error_body.h"
#include "records/errors/typed_errors.h"
#include "records/json/json.h"

namespace zorvan::app {

struct Pairing {
    std::string h;  // server host
    std::uint16_t p = 0;  // daemon HTTPS port
    std::string s;  // certificate pin, 64 hex digits
    std::string t;  // daemon access token

    bool operator==(const Pairing&) const = default;
};

// Why a text is not a usable pairing code: `reason` is one of six fixed texts.
using records::PairingCodeInvalid;

// The reply of the command pairing_code.
struct PairingCodeView {
    std::string svg;
    std::string text;

    static constexpr std::string_view json_name = "PairingCodeView";
    static constexpr auto json_fields() {
        using namespace records::json;
        return fields(field("svg", &PairingCodeView::svg), field("text", &PairingCodeView::text));
    }
};

struct AppState;
// The body of pairing_code: the code of the paired server as text and QR image.
std::variant<PairingCodeView, records::ErrorBody> build_pairing_code(const AppState& state);

inline constexpr std::string_view pairing_code_prefix = "zorvan1:";

std::string encode_pairing_code(const Pairing& pairing);
std::variant<Pairing, PairingCodeInvalid> decode_pairing_code(std::string_view text);

// URL-safe base64 (RFC 4648 section 5) without padding, and its strict reverse: a character
// outside the alphabet, a length that leaves one character over, or unused bits that are not
// zero give nothing.
std::string base64url_encode(std::string_view bytes);
std::optional<std::string> base64url_decode(std::string_view text);


}  // namespace zorvan::app
