#include "app/settings.h"

#include "app/strict_json.h"

#include <vector>

#include <nlohmann/json.hpp>

namespace zorvan::app {

namespace {

std::string json_string(std::string_view text) {
    // RFC 8259 escapes; other characters, non-ASCII ones too, as UTF-8. Text that is not
    // UTF-8 cannot reach here: every field came from a JSON reader or a checked code.
    return nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

std::string settings_to_text(const Settings& settings) {
    std::string out = "{\n  \"vps\": ";
    if (!settings.vps) {
        out += "null";
    } else {
        const VpsRecord& v = *settings.vps;
        out += "{\n";
        out += "    \"host\": " + json_string(v.host) + ",\n";
        out += "    \"ssh_port\": " + std::to_string(v.ssh_port) + ",\n";
        out += "    \"daemon_port\": " + std::to_string(v.daemon_port) + ",\n";
        out += "    \"host_fingerprint\": " + json_string(v.host_fingerprint) + ",\n";
        out += "    \"spki_sha256\": " + json_string(v.spki_sha256) + ",\n";
        out += "    \"daemon_version\": " + json_string(v.daemon_version) + "\n";
        out += "  }";
    }
    out += ",\n  \"cabinet_locale\": ";
    out += settings.cabinet_locale ? json_string(*settings.cabinet_locale) : "null";
    out += "\n}";
    return out;
}

}  // namespace zorvan::app

namespace zorvan::app {

namespace {

using nlohmann::json;

std::optional<std::string> text_of(const json& v) {
    if (!v.is_string()) return std::nullopt;
    return v.get<std::string>();
}

std::optional<std::uint16_t> port_of(const json& v) {
    if (v.is_number_unsigned() && v.get<std::uint64_t>() <= 65535) return static_cast<std::uint16_t>(v.get<std::uint64_t>());
    return std::nullopt;
}

std::optional<VpsRecord> vps_from_value(const json& v) {
    const json* fields[6] = {};
    static constexpr const char* names[6] = {"host", "ssh_port", "daemon_port", "host_fingerprint", "spki_sha256",
                                             "daemon_version"};
    if (v.is_object()) {
        for (int i = 0; i < 6; ++i) {
            auto it = v.find(names[i]);
            if (it == v.end()) return std::nullopt;
            fields[i] = &*it;
        }
    } else if (v.is_array()) {
        if (v.size() != 6) return std::nullopt;
        for (int i = 0; i < 6; ++i) fields[i] = &v[static_cast<std::size_t>(i)];
    } else {
        return std::nullopt;
    }
    auto host = text_of(*fields[0]);
    auto ssh = port_of(*fields[1]);
    auto daemon = port_of(*fields[2]);
    auto fingerprint = text_of(*fields[3]);
    auto pin = text_of(*fields[4]);
    auto version = text_of(*fields[5]);
    if (!host || !ssh || !daemon || !fingerprint || !pin || !version) return std::nullopt;
    return VpsRecord{*host, *ssh, *daemon, *fingerprint, *pin, *version};
}

}  // namespace

std::optional<Settings> settings_from_text(std::string_view text) {
    std::optional<json> parsed = parse_json_strict(text);
    if (!parsed) return std::nullopt;
    const json& value = *parsed;
    const json* vps = nullptr;
    const json* locale = nullptr;
    if (value.is_object()) {
        if (auto it = value.find("vps"); it != value.end()) vps = &*it;
        if (auto it = value.find("cabinet_locale"); it != value.end()) locale = &*it;
    } else if (value.is_array()) {
        if (value.size() != 2) return std::nullopt;
        vps = &value[0];
        locale = &value[1];
    } else {
        return std::nullopt;
    }
    Settings settings;
    if (vps != nullptr && !vps->is_null()) {
        settings.vps = vps_from_value(*vps);
        if (!settings.vps) return std::nullopt;
    }
    if (locale != nullptr && !locale->is_null()) {
        settings.cabinet_locale = text_of(*locale);
        if (!settings.cabinet_locale) return std::nullopt;
    }
    return settings;
}

}  // namespace zorvan::app
