/*
 * Reads command arguments that carry credentials into records, and writes key records back as
 * JSON. Credentials arrive either as one value under a single key, read as a whole record, or as
 * separate top-level arguments gathered one by one. Failures come back as text in the Result. For
 * whole records, a failure makes secrets_of() collect strings from the same argument, and
 * redact_secrets() replaces their quoted occurrences in the message before it is returned. The two
 * helpers at the top word type failures by kind.
 */
#include "records/requests/access.h"

#include "records/json/codec_define.h"
#include "records/requests/secret_codec.h"

namespace zorvan::records::detail {

std::string without_found_value(std::string message) {
    constexpr std::string_view head = "invalid type: ";
    if (message.rfind(head, 0) != 0) return message;
    const std::size_t expected = message.find(", expected ", head.size());
    if (expected == std::string::npos) return message;
    // The kind is the words before the quoted value: "integer `5`", "string \"x\"".
    std::size_t cut = message.find_first_of("`\"", head.size());
    // The first quote mark may belong to the expected part, as in "invalid type: null, expected
    // `x`"; there is no quoted value to cut then, and the message stays whole.
    if (cut == std::string::npos || cut > expected) return message;
    while (cut > head.size() && message[cut - 1] == ' ') --cut;
    return message.substr(0, cut) + message.substr(expected);
}

// The same words as json::describe() but without the value: `true` gives "boolean", and both
// integer kinds give "integer". The return after the switch serves a number outside the
// enumerators.
std::string_view value_kind(json::NodeKind kind) {
    switch (kind) {
        case json::NodeKind::Null: return "null";
        case json::NodeKind::Bool: return "boolean";
        case json::NodeKind::U64:
        case json::NodeKind::I64: return "integer";
        case json::NodeKind::F64: return "floating point";
        case json::NodeKind::String: return "string";
        case json::NodeKind::Array: return "sequence";
        case json::NodeKind::Object: return "map";
    }
    return "value";
}

}  // namespace zorvan::records::detail

namespace zorvan::records {

constexpr auto ExchangeKeysPush::json_fields() {
    using namespace json;
    using R = ExchangeKeysPush;
    // The four key texts read as secrets, the two kept as plain text too: no failure quotes them.
    return fields(field("api_key", &R::api_key).or_default().with<SecretStringCodec>(),
                  field("api_secret", &R::api_secret).or_default(),
                  field("private_key", &R::private_key).or_default(),
                  field("account_address", &R::account_address).or_default().with<SecretStringCodec>(),
                  field("mode", &R::mode),
                  field("exchange", &R::exchange).or_default(ExchangeId::Bybit));
}

constexpr auto InstallParams::json_fields() {
    using namespace json;
    using R = InstallParams;
    // The names "password", "private_key" and "key_passphrase" are repeated in
    // install_params_arg(), where they select what is masked in failure texts. Renaming one of
    // them, or adding another secret member, means changing that list too.
    return fields(field("host", &R::host), field("ssh_port", &R::ssh_port).or_default(std::uint16_t{22}),
                  field("user", &R::user).or_default("root"), field("password", &R::password),
                  field("private_key", &R::private_key), field("key_passphrase", &R::key_passphrase),
                  field("daemon_port", &R::daemon_port).or_default(std::uint16_t{8443}),
                  field("rotate_token", &R::rotate_token).or_default());
}

}  // namespace zorvan::records

// Has to follow both json_fields() bodies: their return type is deduced, and the language allows
// no use of such a function before its definition.
ZORVAN_CODEC_DEFINE(zorvan::records::ExchangeKeysPush)
ZORVAN_CODEC_DEFINE(zorvan::records::InstallParams)

namespace zorvan::records {

namespace {

// The strings an argument holds under its secret keys (object form) or at their positions
// (array form): what a failure text must not quote.
std::vector<std::string_view> secrets_of(const nlohmann::json* v,
                                         std::initializer_list<std::string_view> keys) {
    // The views point into the strings of `v`, so the argument must outlive the list. Non-strings
    // and empty strings are passed over, and a null `v` gives an empty list.
    std::vector<std::string_view> out;
    if (!v) return out;
    auto take = [&](const nlohmann::json& s) {
        if (s.is_string() && !s.get_ref<const std::string&>().empty()) out.push_back(s.get_ref<const std::string&>());
    };
    if (v->is_object()) {
        for (auto k : keys) {
            auto it = v->find(std::string(k));
            if (it != v->end()) take(*it);
        }
    } else if (v->is_array()) {
        // Any string of an array may be a secret that sits one place off.
        for (const auto& e : *v) take(e);
    }
    return out;
}

// Gives a pointer into `args`, or null when `args` is not an object or lacks the key. Both callers
// rely on the null instead of an exception.
const nlohmann::json* arg_value(const nlohmann::json& args, std::string_view key) {
    if (!args.is_object()) return nullptr;
    auto it = args.find(std::string(key));
    return it == args.end() ? nullptr : &*it;
}

template <class T>
Result<T, std::string> read_secret_arg(const nlohmann::json& args, std::string_view key, std::string_view command,
                                       std::initializer_list<std::string_view> secret_keys) {
    auto r = json::read_arg<T>(args, key, command);
    // A value that was read is returned untouched; the secrets are gathered only once there is a
    // failure text to mask.
    if (r) return r;
    return Err{redact_secrets(std::move(r).error(), secrets_of(arg_value(args, key), secret_keys))};
}

// Gets the JSON spelling of a text by writing it as a string and cutting off the outer quotes, so
// a"b gives a\"b. The writer puts both quotes even around an empty text, so the length never drops
// below 2.
std::string escaped(std::string_view s) {
    json::Writer w;
    w.string(s);
    std::string t = w.take();
    return t.substr(1, t.size() - 2);
}

void replace_quoted(std::string& text, const std::string& needle) {
    // An empty needle would be found at every position, and each empty pair of quotes in the
    // message would be filled with asterisks.
    if (needle.empty()) return;
    std::size_t at = 0;
    while ((at = text.find(needle, at)) != std::string::npos) {
        bool open = at > 0 && (text[at - 1] == '"' || text[at - 1] == '`');
        std::size_t end = at + needle.size();
        bool close = end < text.size() && (text[end] == '"' || text[end] == '`');
        // Only a whole quoted value is replaced. A short secret such as "a" would otherwise eat
        // letters out of the ordinary words of the message.
        if (open && close) {
            text.replace(at, needle.size(), "***");
            // Goes past the three asterisks just written, so that a secret made of asterisks is
            // not found again in its own replacement.
            at += 3;
        } else {
            // Moves by one and not by the needle's length, so that an occurrence overlapping this
            // one is still tried.
            at += 1;
        }
    }
}

}  // namespace

std::string redact_secrets(std::string text, const std::vector<std::string_view>& secrets) {
    for (auto s : secrets) {
        // Each secret is looked for in two spellings, JSON-escaped and as it stands. They differ
        // only if it holds a quote, a backslash or a control character; otherwise the second pass
        // looks for the same text again.
        replace_quoted(text, escaped(s));
        replace_quoted(text, std::string(s));
    }
    return text;
}

Result<ExchangeKeysPush, std::string> exchange_keys_push_arg(const nlohmann::json& args, std::string_view key,
                                                             std::string_view command) {
    return read_secret_arg<ExchangeKeysPush>(args, key, command, {"api_secret", "private_key"});
}

Result<InstallParams, std::string> install_params_arg(const nlohmann::json& args, std::string_view key,
                                                      std::string_view command) {
    return read_secret_arg<InstallParams>(args, key, command, {"password", "private_key", "key_passphrase"});
}

Result<ExchangeKeysPush, std::string> exchange_keys_push_from_args(const nlohmann::json& args,
                                                                   std::string_view command) {
    ExchangeKeysPush out;
    // Returns the failure text, or nothing on success, so a true `e` below means stop. An optional
    // that comes back empty leaves an empty text in `into`. The first failing argument ends the
    // reading, in the order of the calls.
    auto text = [&](std::string_view key, std::string& into) -> std::optional<std::string> {
        auto r = json::read_arg<std::optional<SecretText>>(args, key, command);
        if (!r) return std::move(r).error();
        into = *r ? (*r)->expose() : std::string();
        return std::nullopt;
    };
    std::string secret, key;
    if (auto e = text("apiKey", out.api_key)) return Err{std::move(*e)};
    if (auto e = text("apiSecret", secret)) return Err{std::move(*e)};
    out.api_secret = SecretText(std::move(secret));
    if (auto e = text("privateKey", key)) return Err{std::move(*e)};
    out.private_key = SecretText(std::move(key));
    if (auto e = text("accountAddress", out.account_address)) return Err{std::move(*e)};
    auto mode = json::read_arg<std::string>(args, "mode", command);
    if (!mode) {
        // The mode is read as a plain string, not as SecretText, so its failure text is masked
        // here. This needs both secrets to be in `out` already, which is why the mode is read
        // after them.
        return Err{redact_secrets(std::move(mode).error(), {out.api_secret.expose(), out.private_key.expose()})};
    }
    out.mode = std::move(*mode);
    const nlohmann::json* ex = arg_value(args, "exchange");
    // This argument never causes a failure: when it is absent, not a string or any other spelling,
    // letter case included, the default exchange is taken. The pointer is tested first because
    // arg_value() may give null.
    out.exchange = ex && ex->is_string() && ex->get_ref<const std::string&>() == "hyperliquid" ? ExchangeId::Hyperliquid
                                                                                               : ExchangeId::Bybit;
    return out;
}

std::string write_exchange_keys_push(const ExchangeKeysPush& v) { return json::write_compact(v); }

// Builds an object with two members, the key record nested under "keys" and then "label". The
// "label" key is written even when no label is given, and the value written after each plain_key()
// must be exactly one, or the text is not valid JSON.
std::string write_connection_add_body(const ExchangeKeysPush& keys, const std::optional<std::string>& label) {
    json::Writer w;
    w.begin_object();
    w.plain_key("keys");
    json::Codec<ExchangeKeysPush>::write(w, keys);
    w.plain_key("label");
    json::Codec<std::optional<std::string>>::write(w, label);
    w.end_object();
    return w.take();
}

}  // namespace zorvan::records
