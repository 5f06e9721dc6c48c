/*
 * Turns a pairing into a code that can be typed or scanned, and turns such a code back into a
 * checked pairing. Encoding goes from the fields to JSON to URL-safe base64 behind a fixed prefix;
 * decoding undoes these steps in reverse order and stops at the first one that fails, which picks
 * the reason given. The code for the paired server is built from the stored daemon target and then
 * drawn as a QR image, so the text and the image carry the same code.
 */
#include "app/pairing_code.h"

#include "base/utf8.h"

#include <array>

#include <nlohmann/json.hpp>

#include "app/daemon_target.h"
#include "app/error_reply.h"
#include "app/qr_svg.h"
#include "app/strict_json.h"

namespace zorvan::app {

namespace {

constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// Inverts the alphabet at compile time. Characters outside it stay at -1, which the decoder takes
// as a refusal; having 256 entries lets any byte be looked up without a range check.
constexpr std::array<int, 256> decode_table() {
    std::array<int, 256> table{};
    for (int& v : table) v = -1;
    for (int i = 0; i < 64; ++i) table[static_cast<unsigned char>(alphabet[i])] = i;
    return table;
}

constexpr auto base64_values = decode_table();

const std::string not_a_code = "это не код подключения VOKLA Zorvan";
const std::string damaged = "код подключения повреждён";
const std::string no_host = "в коде подключения нет адреса сервера";
const std::string bad_port = "в коде подключения неверный порт";
const std::string bad_pin = "в коде подключения испорчен отпечаток сертификата";
const std::string no_token = "в коде подключения нет токена доступа";

bool is_hex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

std::optional<std::string> text_field(const nlohmann::json& v) {
    if (!v.is_string()) return std::nullopt;
    return v.get<std::string>();
}

// Accepts an object with the four keys or an array of exactly four values in the order h, p, s, t.
// Further object members are ignored, while a missing one or a wrong type gives nothing.
std::optional<Pairing> pairing_from_json(const nlohmann::json& value) {
    const nlohmann::json* fields[4] = {};
    if (value.is_object()) {
        static constexpr const char* keys[4] = {"h", "p", "s", "t"};
        for (int i = 0; i < 4; ++i) {
            auto it = value.find(keys[i]);
            if (it == value.end()) return std::nullopt;
            fields[i] = &*it;
        }
    } else if (value.is_array() && value.size() == 4) {
        for (std::size_t i = 0; i < 4; ++i) fields[i] = &value[i];
    } else {
        return std::nullopt;
    }
    auto h = text_field(*fields[0]);
    auto s = text_field(*fields[2]);
    auto t = text_field(*fields[3]);
    const nlohmann::json& p = *fields[1];
    // The range is checked before the cast, which would otherwise turn 65536 into 0. Negative and
    // fractional numbers are refused too, but port 0 passes here and gets its own reason in
    // decode_pairing_code.
    if (!h || !s || !t || !p.is_number_unsigned() || p.get<std::uint64_t>() > 65535) return std::nullopt;
    return Pairing{std::move(*h), static_cast<std::uint16_t>(p.get<std::uint64_t>()), std::move(*s), std::move(*t)};
}

}  // namespace


std::string base64url_encode(std::string_view bytes) {
    std::string out;
    // The exact length, rounded up: 1, 2 and 3 bytes need 2, 3 and 4 characters.
    out.reserve((bytes.size() * 4 + 2) / 3);
    std::size_t i = 0;
    auto at = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
    for (; i + 3 <= bytes.size(); i += 3) {
        unsigned v = (at(i) << 16) | (at(i + 1) << 8) | at(i + 2);
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        out += alphabet[(v >> 6) & 63];
        out += alphabet[v & 63];
    }
    std::size_t rest = bytes.size() - i;
    // A last single byte fills 8 of the 12 bits in two characters and the remaining four are zero,
    // so "a" becomes "YQ".
    if (rest == 1) {
        unsigned v = at(i) << 16;
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
    } else if (rest == 2) {
        unsigned v = (at(i) << 16) | (at(i + 1) << 8);
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        out += alphabet[(v >> 6) & 63];
    }
    return out;
}

std::optional<std::string> base64url_decode(std::string_view text) {
    // A single character left over holds 6 bits, too few for a byte, so no input can encode to
    // such a length.
    if (text.size() % 4 == 1) return std::nullopt;
    std::string out;
    out.reserve(text.size() * 3 / 4);
    unsigned buffer = 0;
    int bits = 0;
    for (char c : text) {
        int v = base64_values[static_cast<unsigned char>(c)];
        if (v < 0) return std::nullopt;
        // Older bits may run out at the top of the unsigned buffer without harm, since only the
        // lowest `bits` of them are still unread. For "YQ" the values 24 and 16 give 1552;
        // shifting out 4 bits yields 97, the letter "a".
        buffer = (buffer << 6) | static_cast<unsigned>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((buffer >> bits) & 0xFF);
        }
    }
    // What is left over must be the zero bits of an unpadded end.
    if ((buffer & ((1u << bits) - 1)) != 0) return std::nullopt;
    return out;
}

std::string encode_pairing_code(const Pairing& pairing) {
    // Member order h, p, s, t; ordered_json keeps insertion order.
    nlohmann::ordered_json payload;
    payload["h"] = pairing.h;
    payload["p"] = pairing.p;
    payload["s"] = pairing.s;
    payload["t"] = pairing.t;
    // Bytes that are not valid UTF-8 are replaced instead of making the dump throw.
    std::string json = payload.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return std::string(pairing_code_prefix) + base64url_encode(json);
}

std::variant<Pairing, PairingCodeInvalid> decode_pairing_code(std::string_view text) {
    std::string_view code = base::trim_white_space(text);
    if (code.size() < pairing_code_prefix.size() || code.substr(0, pairing_code_prefix.size()) != pairing_code_prefix) {
        return PairingCodeInvalid{not_a_code};
    }
    std::optional<std::string> bytes = base64url_decode(code.substr(pairing_code_prefix.size()));
    if (!bytes) return PairingCodeInvalid{damaged};
    std::optional<nlohmann::json> value = parse_json_strict(*bytes);
    if (!value) return PairingCodeInvalid{damaged};
    std::optional<Pairing> pairing = pairing_from_json(*value);
    if (!pairing) return PairingCodeInvalid{damaged};
    // Trimming serves only to test for emptiness; a pairing that passes keeps its host and token
    // exactly as they were in the code.
    if (base::trim_white_space(pairing->h).empty()) return PairingCodeInvalid{no_host};
    if (pairing->p == 0) return PairingCodeInvalid{bad_port};
    if (pairing->s.size() != 64) return PairingCodeInvalid{bad_pin};
    for (char c : pairing->s) {
        if (!is_hex(c)) return PairingCodeInvalid{bad_pin};
    }
    if (base::trim_white_space(pairing->t).empty()) return PairingCodeInvalid{no_token};
    return std::move(*pairing);
}

std::variant<PairingCodeView, records::ErrorBody> build_pairing_code(const AppState& state) {
    auto target = load_daemon_target(state);
    // A refusal from loading the target is handed on unchanged, whereas a failure of the QR image
    // is wrapped with its message as context.
    if (auto* refused = std::get_if<records::ErrorBody>(&target)) return std::move(*refused);
    const DaemonTarget& t = std::get<DaemonTarget>(target);
    std::string code = encode_pairing_code(Pairing{t.vps.host, t.vps.daemon_port, t.vps.spki_sha256, t.token});
    auto svg = pairing_qr_svg(code);
    if (auto* failed = std::get_if<QrSvgError>(&svg)) {
        return refusal_from_error(records::ErrorChain(failed->cause).context(failed->message));
    }
    // The code is moved out only now because the image was drawn from it above.
    return PairingCodeView{std::move(std::get<std::string>(svg)), std::move(code)};
}

}  // namespace zorvan::app
