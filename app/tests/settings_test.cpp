/*
 * Checks how settings become JSON text and are read back, and what a start does with a temporary
 * file left beside the saved one. Writer and reader are tested against the same literal, so the
 * two cannot drift apart. Reading gives either Settings or an error: a text without values reads
 * as empty Settings, while a malformed one gives nothing at all. The last test uses a real folder
 * and goes through build_app_state and its store.
 */
#include "app/settings.h"

#include <fstream>

#include <gtest/gtest.h>

#include "app/app_state.h"
#include "app/tests/app_test_util.h"

namespace zorvan::app {
namespace {

// Holds the same values as the literal below. Change both together, because three tests compare
// one with the other.
const VpsRecord record{"vps.example.org", 22, 8443, "SHA256:abc", std::string(64, 'f'), "0.9.1"};

// The exact bytes expected from the writer: two-space indent, this key order and no newline at the
// end.
const char* const written = R"({
  "vps": {
    "host": "vps.example.org",
    "ssh_port": 22,
    "daemon_port": 8443,
    "host_fingerprint": "SHA256:abc",
    "spki_sha256": "ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff",
    "daemon_version": "0.9.1"
  },
  "cabinet_locale": "ru-RU"
})";

TEST(Settings, WritesTheIndentedLayout) {
    EXPECT_EQ(settings_to_text(Settings{record, "ru-RU"}), written);
    // Absent values are written as null and their keys stay in the text.
    EXPECT_EQ(settings_to_text(Settings{}), "{\n  \"vps\": null,\n  \"cabinet_locale\": null\n}");
    // Covers characters that need escapes, both ends of the port range and empty strings. The
    // empty locale must come back as an empty string and not as absent.
    Settings odd{VpsRecord{"h\"\\\n\x01", 0, 65535, "", "", "сборка"}, ""};
    auto back = settings_from_text(settings_to_text(odd));
    ASSERT_TRUE(back) << back.error().text();
    EXPECT_EQ(*back, odd);
}

TEST(Settings, ReadsWhatItWrites) {
    auto back = settings_from_text(written);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, (Settings{record, "ru-RU"}));
}

TEST(Settings, ReadingRules) {
    const std::string pin(64, 'f');
    // The locale around the record is valid, so a refused record also shows that a good locale is
    // not rescued from the same text.
    auto vps = [&](const std::string& inner) { return "{\"vps\":{" + inner + "},\"cabinet_locale\":\"en\"}"; };
    // Holds the same values as h below. The one-letter spki_sha256 is accepted, so reading does
    // not enforce the length of a fingerprint.
    const std::string all = R"("host":"h","ssh_port":22,"daemon_port":1,"host_fingerprint":"","spki_sha256":"p","daemon_version":"")";
    const VpsRecord h{"h", 22, 1, "", "p", ""};
    // nullopt means the text must be refused, while Settings{} means it is read and found empty.
    // Either top-level key may be left out, but a record needs its six members. Ports run from 0
    // to 65535, so 70000 and -1 fail, as do 22.0 and "22" for their type. Unknown keys are
    // skipped, yet a known key given twice is an error. The array forms need their full length,
    // two values at the top and six in a record.
    std::vector<std::pair<std::string, std::optional<Settings>>> cases = {
        {"{}", Settings{}},
        {R"({"vps":null,"cabinet_locale":null})", Settings{}},
        {R"( {"cabinet_locale":""} )", Settings{std::nullopt, ""}},
        {R"({"cabinet_locale":" ru "})", Settings{std::nullopt, " ru "}},
        {vps(all), Settings{h, "en"}},
        // Keys in any order, unknown keys at both levels skipped whatever they hold.
        {R"({"x":{"y":[1,2,{"z":null}]},"cabinet_locale":"en","vps":{"daemon_version":"","spki_sha256":"p","host_fingerprint":"","daemon_port":1,"ssh_port":22,"host":"h","extra":true}})",
         Settings{h, "en"}},
        {R"([null,"de"])", Settings{std::nullopt, "de"}},
        {R"({"vps":["h",22,1,"","p",""]})", Settings{h, std::nullopt}},
        {vps(all) + " \t\r\n", Settings{h, "en"}},
        {vps(R"("host":"h","ssh_port":0,"daemon_port":65535,"host_fingerprint":"","spki_sha256":"p","daemon_version":"")"),
         Settings{VpsRecord{"h", 0, 65535, "", "p", ""}, "en"}},
        // Malformed: the whole file reads as absent, the locale with it.
        {"", std::nullopt},
        {"\xEF\xBB\xBF{}", std::nullopt},
        {"{} x", std::nullopt},
        {"{}{}", std::nullopt},
        {R"({"vps":null,"vps":null})", std::nullopt},
        {vps(all + R"(,"host":"h")"), std::nullopt},
        {vps(R"("host":"h","ssh_port":22,"daemon_port":1,"host_fingerprint":"","spki_sha256":"p")"), std::nullopt},
        {vps(R"("host":"h","ssh_port":70000,"daemon_port":1,"host_fingerprint":"","spki_sha256":"p","daemon_version":"")"), std::nullopt},
        {vps(R"("host":"h","ssh_port":-1,"daemon_port":1,"host_fingerprint":"","spki_sha256":"p","daemon_version":"")"), std::nullopt},
        {vps(R"("host":"h","ssh_port":22.0,"daemon_port":1,"host_fingerprint":"","spki_sha256":"p","daemon_version":"")"), std::nullopt},
        {vps(R"("host":"h","ssh_port":"22","daemon_port":1,"host_fingerprint":"","spki_sha256":"p","daemon_version":"")"), std::nullopt},
        {vps(R"("host":1,"ssh_port":22,"daemon_port":1,"host_fingerprint":"","spki_sha256":"p","daemon_version":"")"), std::nullopt},
        {R"({"vps":"h"})", std::nullopt},
        {R"({"cabinet_locale":5})", std::nullopt},
        {R"({"vps":["h",22,1,"","p"]})", std::nullopt},
        {"[null]", std::nullopt},
        {"\"text\"", std::nullopt},
        {"{\"cabinet_locale\":\"\xFF\"}", std::nullopt},
        {std::string(200, '[') + std::string(200, ']'), std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        auto read = settings_from_text(text);
        if (expected) {
            // ASSERT leaves the test on failure, so the next line does not dereference a result
            // without a value.
            ASSERT_TRUE(read) << text << ": " << read.error().text();
            EXPECT_EQ(*read, *expected) << text;
        } else {
            EXPECT_FALSE(read) << text;
        }
    }
}

}  // namespace
// A save killed before its rename left the temporary file; the next start removes it and keeps
// the file, which holds the last completed save.
TEST(Settings, StartRemovesALeftoverTemporaryFile) {
    testing::ScratchDir dir;
    auto data = dir.path() / "data";
    std::filesystem::create_directories(data);
    // The unnamed stream is destroyed at the end of the statement, which closes the file, so its
    // bytes are written before build_app_state runs.
    std::ofstream(data / "settings.json", std::ios::binary) << written;
    // The text breaks off inside a host that differs from the saved one, so reading this file in
    // place of settings.json could not give the expected record.
    std::ofstream(data / "settings.json.tmp", std::ios::binary) << "{\n  \"vps\": {\n    \"host\": \"ne";
    AppStateBuild built = build_app_state(data, std::make_shared<testing::FakeCredentials>());
    ASSERT_TRUE(built.state) << built.error.value_or("");
    EXPECT_FALSE(std::filesystem::exists(data / "settings.json.tmp"));
    // Loading the full record shows that the cleanup neither replaced nor emptied settings.json.
    EXPECT_EQ(built.state->store->load_settings(), (Settings{record, "ru-RU"}));
}

}  // namespace zorvan::app
