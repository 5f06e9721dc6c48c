#pragma once
// The pairing code: everything a second device needs to work with the user's daemon, as the
// text "zorvan1:" + unpadded URL-safe base64 of the JSON {"h","p","s","t"}.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace zorvan::app {

struct Pairing {
    std::string h;  // server host
    std::uint16_t p = 0;  // daemon HTTPS port
    std::string s;  // certificate pin, 64 hex digits
    std::string t;  // daemon access token

    bool operator==(const Pairing&) const = default;
};

// Why a text is not a usable pairing code; `message` is one of six fixed texts.
struct PairingCodeInvalid {
    std::string message;
};

inline constexpr std::string_view pairing_code_prefix = "zorvan1:";

std::string encode_pairing_code(const Pairing& pairing);
std::variant<Pairing, PairingCodeInvalid> decode_pairing_code(std::string_view text);

// URL-safe base64 (RFC 4648 section 5) without padding, and its strict reverse: a character
// outside the alphabet, a length that leaves one character over, or unused bits that are not
// zero give nothing.
std::string base64url_encode(std::string_view bytes);
std::optional<std::string> base64url_decode(std::string_view text);

// The text with the Unicode White_Space characters removed from both ends.
std::string_view trim_unicode_space(std::string_view text);

}  // namespace zorvan::app
