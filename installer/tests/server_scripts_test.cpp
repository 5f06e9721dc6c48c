#include "installer/server_scripts.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace zorvan::installer {
namespace {

namespace fs = std::filesystem;

const std::string key_line =
    "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIGolden0KeyLineForTheScriptTextsOnly vokla-zorvan-wizard";

// Each builder's whole text against its file under tests/golden (ZORVAN_UPDATE_GOLDEN=1 rewrites
// them; review the difference before committing).
TEST(ServerScripts, EveryBuilderMatchesItsGoldenText) {
    const std::string sha = std::string(64, 'a');
    const std::pair<const char*, std::string> cases[] = {
        {"unit", systemd_unit_text("0.0.0.0:8443")},
        {"preflight", preflight_script()},
        {"maintenance_key", maintenance_key_script(" " + key_line + "\n")},
        {"provision", provision_script()},
        {"deliver", deliver_script(upload_path("0123456789abcdef"), sha)},
        {"identity_init", identity_script(false)},
        {"identity_rotate", identity_script(true)},
        {"systemd", systemd_script(systemd_unit_text("0.0.0.0:9443"))},
        {"firewall", firewall_script(8443)},
        {"healthcheck", healthcheck_script(8443)},
        {"uninstall_purge_key", uninstall_script(true, key_line + "  \n")},
        {"uninstall_keep", uninstall_script(false, std::nullopt)},
    };
    const fs::path dir = fs::path(ZORVAN_SOURCE_DIR) / "installer/tests/golden";
    const bool update = std::getenv("ZORVAN_UPDATE_GOLDEN") != nullptr;
    for (const auto& [name, text] : cases) {
        fs::path file = dir / (std::string(name) + ".txt");
        if (update) std::ofstream(file, std::ios::binary) << text;
        std::ifstream in(file, std::ios::binary);
        std::stringstream golden;
        golden << in.rdbuf();
        EXPECT_EQ(text, golden.str()) << name;
        EXPECT_EQ(text.back(), '\n') << name;
    }
}

TEST(ServerScripts, QuotingAndPaths) {
    EXPECT_EQ(shell_quote("a'b"), "'a'\\''b'");
    EXPECT_EQ(shell_quote(""), "''");
    EXPECT_EQ(shell_quote("$(x) `y` \"z\""), "'$(x) `y` \"z\"'");
    EXPECT_EQ(upload_path("0123456789abcdef"), "/tmp/zivuzav-upload-0123456789abcdef");
    // A hostile key line stays one quoted word.
    EXPECT_NE(maintenance_key_script("x'; rm -rf / #").find("'x'\\''; rm -rf / #'"), std::string::npos);
}

TEST(PreflightReports, ParsingAndRules) {
    auto fit = parse_preflight_report(
        "ARCH=x86_64\nOS=debian 12\nSYSTEMD=yes\nSHA256SUM=yes\nFREE_MB=500\nINSTALLED=yes\nINSTALLED_VERSION=1.6.0\n");
    EXPECT_EQ(fit, (PreflightReport{"x86_64", "debian 12", true, true, 500, true, "1.6.0"}));
    EXPECT_TRUE(preflight_problems(fit).empty());

    EXPECT_EQ(parse_preflight_report(""), (PreflightReport{"", "unknown", false, false, 0, false, std::nullopt}));
    for (const char* v : {"", "unknown"}) {
        auto r = parse_preflight_report(std::string("INSTALLED=yes\nINSTALLED_VERSION=") + v + "\n");
        EXPECT_TRUE(r.installed);
        EXPECT_EQ(r.installed_version, std::nullopt) << v;
    }
    struct Free {
        const char* text;
        std::uint64_t mb;
    } frees[] = {{"", 0}, {"abc", 0}, {"+42", 42}, {"-1", 0}, {"99999999999999999999", 0}, {"499", 499}};
    for (const auto& f : frees) EXPECT_EQ(parse_preflight_report(std::string("FREE_MB=") + f.text).free_mb, f.mb) << f.text;

    struct Case {
        const char* output;
        std::vector<std::string> codes;
    } cases[] = {
        {"ARCH=x86_64\nSYSTEMD=yes\nSHA256SUM=yes\nFREE_MB=0", {}},
        {"SYSTEMD=yes\nSHA256SUM=yes", {"preflight_arch"}},
        {"ARCH=X86_64\nSYSTEMD=yes\nSHA256SUM=yes", {"preflight_arch"}},
        {"ARCH=amd64\nSYSTEMD=Yes\nSHA256SUM=yes", {"preflight_arch", "preflight_no_systemd"}},
        {"ARCH=aarch64\nSYSTEMD=no\nSHA256SUM=no", {"preflight_arch", "preflight_no_systemd", "preflight_no_sha256sum"}},
        {"ARCH=x86_64\nSYSTEMD=no\nSHA256SUM=yes\nFREE_MB=120", {"preflight_no_systemd", "preflight_low_disk"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> got;
        for (const auto& p : preflight_problems(parse_preflight_report(c.output))) got.push_back(p.into_body().code);
        EXPECT_EQ(got, c.codes) << c.output;
    }
    auto unknown_arch = preflight_problems(parse_preflight_report("SYSTEMD=yes\nSHA256SUM=yes"));
    EXPECT_EQ(unknown_arch.at(0).message, "процессор неизвестен не поддерживается — нужен x86_64");
    EXPECT_EQ(unknown_arch.at(0).params.at("arch"), "неизвестен");
    auto low = preflight_problems(parse_preflight_report("ARCH=x86_64\nSYSTEMD=yes\nSHA256SUM=yes\nFREE_MB=499"));
    ASSERT_EQ(low.size(), 1u);
    EXPECT_EQ(low[0].message, "мало места на диске: 499 МБ (нужно ≥500 МБ)");
    EXPECT_EQ(low[0].params.at("mb"), 499);
}

TEST(IdentityReports, SpkiVersionAndToken) {
    const std::string spki(64, 'A');
    const std::string token(64, 't');
    auto r = parse_identity_report("ZIVUZAV_SPKI_SHA256=" + spki + "\nZIVUZAV_VERSION=1.6.1\nZIVUZAV_PAIRING_TOKEN=" + token);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->spki_sha256, spki);
    EXPECT_EQ(r->version, "1.6.1");
    EXPECT_EQ(r->pairing_token, token);

    auto short_token = parse_identity_report("ZIVUZAV_SPKI_SHA256=" + spki + "\nZIVUZAV_PAIRING_TOKEN=" + std::string(32, 't'));
    ASSERT_TRUE(short_token);
    EXPECT_EQ(short_token->pairing_token, std::nullopt);
    EXPECT_EQ(short_token->version, "");

    for (std::string bad : {std::string(63, 'a'), std::string(63, 'a') + "g", std::string()}) {
        auto e = parse_identity_report("ZIVUZAV_SPKI_SHA256=" + bad);
        ASSERT_FALSE(e);
        EXPECT_EQ(e.error().display(), "daemon did not report a valid SPKI fingerprint");
    }
}

}  // namespace
}  // namespace zorvan::installer
