/*
 * Checks installer helpers without a server: version order and downgrade refusal, key=value
 * reports, the verdict on a finished script, upload names and checksums. Error texts are compared
 * in full, Russian wording included, so changing a message means changing it here too.
 */
#include "installer/support.h"

#include <gtest/gtest.h>

#include <set>

namespace zorvan::installer {
namespace {

TEST(VersionOrder, ComparesDottedNumbers) {
    struct Case {
        const char* a;
        const char* b;
        bool newer;
    } cases[] = {
        {"1.10", "1.9", true},     {"1.9", "1.10", false},   {"1.6", "1.6.0", false},
        {"1.6.0", "1.6", false},   {"1.7-rc1", "1.6.1", false}, {"2.0", "1.99.99", true},
        {"1.+3", "1.2", true},     {"1.-3", "1.0", false},   {"", "0", false},
        {"1.", "1.0", false},      {" 1 . 7 ", "1.6", true},  {"99999999999999999999", "1", false},
        {"1.6.2", "1.6.1", true},  {"x1.7", "0.1", true}, {"x1.7", "0.8", false},
    };
    // "1.7-rc1" reads as 1.0 and loses to 1.6.1; "x1.7" reads as 0.7, which is above 0.1 but below
    // 0.8.
    for (const auto& c : cases) EXPECT_EQ(version_is_newer(c.a, c.b), c.newer) << c.a << " vs " << c.b;
}

TEST(VersionOrder, DowngradeRefusal) {
    // With nothing installed there is nothing to downgrade, and an equal version passes, so
    // installing the same build again is allowed.
    EXPECT_TRUE(check_no_downgrade(std::nullopt, "1.6.1"));
    EXPECT_TRUE(check_no_downgrade("1.6.1", "1.6.1"));
    EXPECT_TRUE(check_no_downgrade("1.5.9", "1.6.1"));
    auto r = check_no_downgrade("1.6.2", "1.6.1");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().code, records::ErrorCode::DaemonDowngrade);
    EXPECT_EQ(r.error().message, "на сервере работает демон 1.6.2, а в этой сборке терминала — 1.6.1. "
                                 "Ставить более старую версию нельзя: обновите приложение");
    EXPECT_EQ(r.error().params.at("installed"), "1.6.2");
    EXPECT_EQ(r.error().params.at("embedded"), "1.6.1");
}

TEST(Reports, KeyValueLines) {
    ReportMap m;
    parse_key_values("A=1\n  B = x=y \r\nnoise\n=empty key\nA=2", m);
    // Only the first "=" splits, so B keeps "x=y"; a line without "=" is dropped, an empty key is
    // kept, and the later A wins.
    EXPECT_EQ(m, (ReportMap{{"A", "2"}, {"B", "x=y"}, {"", "empty key"}}));
}

TEST(Reports, ScriptExitJudgement) {
    // On exit code 0 the output comes back untouched, blank lines included.
    EXPECT_EQ(*check_script_exit({" kept \n\n", "", 0}, "x"), " kept \n\n");
    struct Case {
        ScriptOutput out;
        std::string text;
    } cases[] = {
        {{"\n   \nfailed here\nmore", "", 1}, "установка программы: команда на сервере завершилась с кодом 1 — failed here"},
        {{"out line", " \n err line \n", 2}, "установка программы: команда на сервере завершилась с кодом 2 — err line"},
        {{" \n", "\t\n", 255},
         "установка программы: команда на сервере завершилась с кодом 255 — сервер не вернул подробностей"},
    };
    // The detail after the code is the first line with text, trimmed, taken from the second field
    // before the first: "err line" is preferred to "out line". When both are blank, a fixed phrase
    // takes its place.
    for (const auto& c : cases) {
        auto r = check_script_exit(c.out, "установка программы");
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().joined(" — "), c.text);
    }
    EXPECT_EQ(first_nonempty_line(" \n\t\n"), std::nullopt);
}

TEST(Naming, UploadNamesAndChecksums) {
    std::set<std::string> names;
    for (int i = 0; i < 4; ++i) {
        std::string n = upload_temp_name();
        EXPECT_EQ(n.size(), 16u);
        EXPECT_EQ(n.find_first_not_of("0123456789abcdef"), std::string::npos) << n;
        names.insert(n);
    }
    // The set drops duplicates, so a size of four means no name came twice.
    EXPECT_EQ(names.size(), 4u);
    EXPECT_EQ(sha256_hex(std::string_view("abc")),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

}  // namespace
}  // namespace zorvan::installer
