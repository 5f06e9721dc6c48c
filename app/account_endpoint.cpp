/*
 * Decides which account-service endpoint the process will use. The environment reader hands two
 * raw variables and the built-in endpoint to the chooser, which loads the PEM file and builds a
 * short-lived client to test the result. A refusal carries the fallback together with its reason,
 * so the caller has an endpoint to return in either case and only logs what happened.
 */
#include "app/account_endpoint.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "base/logging.h"

namespace zorvan::app {

namespace {

constexpr std::string_view target = "vokla_zorvan_app_lib";

// An empty file sets the fail bit on `text`, not on `in`, so it comes back as an empty string and
// is turned down later by the PEM marker check.
std::optional<std::string> read_small_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    if (!in && !in.eof()) return std::nullopt;
    return std::move(text).str();
}

}  // namespace

AccountEndpointChoice choose_account_endpoint(const char* url, const char* ca_path, cabinet::Endpoint fallback) {
    // Moves `fallback` out, so it may run only once per call; each use returns at once.
    auto refuse = [&](std::string why) { return AccountEndpointChoice{std::move(fallback), std::move(why)}; };
    // A variable that is set but empty counts as absent.
    const bool has_url = url != nullptr && *url != '\0';
    const bool has_ca = ca_path != nullptr && *ca_path != '\0';
    if (!has_url) {
        if (has_ca) return refuse(std::string(account_ca_variable) + " is set without " + account_url_variable);
        return AccountEndpointChoice{std::move(fallback), std::nullopt};
    }
    cabinet::Endpoint chosen{url, std::nullopt};
    if (chosen.base_url.ends_with("/")) return refuse(std::string(account_url_variable) + ": no path, not even \"/\"");
    if (has_ca) {
        auto pem = read_small_file(ca_path);
        if (!pem) return refuse(std::string(account_ca_variable) + ": cannot read " + ca_path);
        if (pem->find("-----BEGIN CERTIFICATE-----") == std::string::npos) {
            return refuse(std::string(account_ca_variable) + ": " + ca_path + " holds no PEM certificate");
        }
        chosen.trust_anchor_pem = std::move(*pem);
    }
    // The account client's own checks: an https origin with a valid host and port, and a root
    // OpenSSL accepts.
    auto probe = cabinet::Https::create(chosen, std::chrono::seconds(1));
    if (!probe) return refuse(std::string(account_url_variable) + ": " + probe.error());
    return AccountEndpointChoice{std::move(chosen), std::nullopt};
}

cabinet::Endpoint account_endpoint_from_environment() {
    const char* url = std::getenv(account_url_variable);
    const char* ca = std::getenv(account_ca_variable);
    AccountEndpointChoice choice = choose_account_endpoint(url, ca, cabinet::default_endpoint());
    // When `refused` is set, `endpoint` already holds the fallback, so both outcomes share the
    // return below.
    if (choice.refused) {
        base::log::error(target, "account service override refused; using the built-in endpoint",
                         {{"reason", *choice.refused}});
    } else if (url != nullptr && *url != '\0') {
        base::log::info(target, "account service override",
                        {{"url", choice.endpoint.base_url},
                         {"trust", choice.endpoint.trust_anchor_pem ? "given CA" : "system roots"}});
    }
    return std::move(choice.endpoint);
}

}  // namespace zorvan::app
