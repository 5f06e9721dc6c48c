/*
 * Checks the log line format, the level filter and the opening of the log file. The line tests
 * compare whole strings built from fixed microsecond timestamps, and the filter test walks a table
 * of setting, level and target. The file tests open real loggers in a temporary folder and then
 * look at names, sizes and text; their filter is unset, which lets info through and drops debug.
 */
#include "base/logging.h"

#include <fstream>
#include <iterator>
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;
using namespace zorvan::base::log;

namespace {

std::string read_all(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_bytes(const fs::path& p, std::size_t n, char fill) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    std::string chunk(n, fill);
    out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
}

}  // namespace

TEST(LogLine, InfoLineHasTwoSpacesBeforeLevelAndFieldsInTheirForms) {
    // 2026-12-15T03:41:07.000123Z
    std::int64_t us = 1'797'306'067'000'123;
    // Plain string values come out quoted and escaped, while display() has one written bare, as
    // the path shows. The last six digits of the timestamp, 000123, must appear as the fraction
    // with their zeros.
    std::string line = format_line(us, Level::info, "vokla_zorvan_app_lib::share_link", "ссылка на настройку ABCDEFGH12",
                                   {{"name", "a \"b\"\n"}, {"n", 3}, {"ok", true}, {"path", display("/tmp/x")}, {"f", 1.5}});
    EXPECT_EQ(line,
              "2026-12-15T03:41:07.000123Z  INFO vokla_zorvan_app_lib::share_link: ссылка на настройку ABCDEFGH12 "
              "name=\"a \\\"b\\\"\\n\" n=3 ok=true path=/tmp/x f=1.5\n");
}

TEST(LogLine, LineBreaksInMessagesAndUnquotedValuesAreEscaped) {
    std::int64_t us = 1'797'306'067'000'123;
    std::string line = format_line(us, Level::warn, "t", "first\nsecond\r\nthird",
                                   {{"path", display("/a\nb")}, {"text", "x\ry"}});
    EXPECT_EQ(line, "2026-12-15T03:41:07.000123Z  WARN t: first\\nsecond\\r\\nthird path=/a\\nb text=\"x\\ry\"\n");
    // The only line feed is the one that ends the entry, so one entry cannot spread over two
    // lines.
    EXPECT_EQ(line.find('\n'), line.size() - 1);
    EXPECT_EQ(line.find('\r'), std::string::npos);
}

TEST(LogLine, LevelsAreRightAlignedInFiveCharacters) {
    const std::pair<Level, const char*> cases[] = {
        {Level::trace, "TRACE"}, {Level::debug, "DEBUG"}, {Level::info, " INFO"},
        {Level::warn, " WARN"}, {Level::error, "ERROR"},
    };
    for (auto [level, text] : cases) {
        std::string line = format_line(0, level, "t", "m", {});
        // Four-letter names carry a space of padding besides the separating one, so info and warn
        // follow the timestamp after two spaces and the others after one.
        EXPECT_EQ(line, std::string("1970-01-01T00:00:00.000000Z ") + text + " t: m\n");
    }
}

TEST(LogFilter, DirectivesAndFallbackToInfo) {
    struct Case {
        std::optional<std::string_view> env;
        Level level;
        std::string_view target;
        bool enabled;
    };
    // The store rows tell a whole path segment from a mere prefix: store::cache inherits debug
    // from store, while storex gets the general warn. In the last row the rule for a beats the
    // general info although it comes first, and off silences even error. A setting that cannot be
    // read at all ends at info.
    const Case cases[] = {
        {std::nullopt, Level::info, "a::b", true},
        {std::nullopt, Level::debug, "a::b", false},
        {"nonsense level!", Level::debug, "a::b", false},
        {"nonsense level!", Level::info, "a::b", true},
        {"info,a=banana", Level::debug, "a", false},
        {"", Level::info, "a", true},
        {"debug", Level::debug, "x", true},
        {"debug", Level::trace, "x", false},
        {"warn,vokla_zorvan_app_lib::store=debug", Level::debug, "vokla_zorvan_app_lib::store", true},
        {"warn,vokla_zorvan_app_lib::store=debug", Level::debug, "vokla_zorvan_app_lib::store::cache", true},
        {"warn,vokla_zorvan_app_lib::store=debug", Level::debug, "vokla_zorvan_app_lib::storex", false},
        {"warn,vokla_zorvan_app_lib::store=debug", Level::info, "vokla_zorvan_app_lib::pairing", false},
        {"warn,vokla_zorvan_app_lib::store=debug", Level::warn, "vokla_zorvan_app_lib::pairing", true},
        {"off", Level::error, "x", false},
        {"a=off,info", Level::error, "a::b", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Filter::parse(c.env).enabled(c.level, c.target), c.enabled)
            << (c.env ? std::string(*c.env) : "<unset>") << " " << c.target;
    }
}

TEST(LogFile, RotatesOnlyAboveFourMebibytesAndKeepsOneBackup) {
    zorvan::test::TempDir dir;
    fs::path logs = dir.path() / "state" / "logs";
    fs::create_directories(logs);

    // Exactly 4 MiB stays in place and is appended to.
    write_bytes(logs / "zorvan.log", max_log_size, 'a');
    {
        auto logger = open_logger(logs, Filter::parse(std::nullopt));
        ASSERT_EQ(logger->file(), logs / "zorvan.log");
        logger->write(Level::info, "t", "after", {});
    }
    // The write itself took the file past the limit, and that must not move it to a backup.
    EXPECT_FALSE(fs::exists(logs / "zorvan.log.1"));
    EXPECT_GT(fs::file_size(logs / "zorvan.log"), max_log_size);

    // One byte more is moved, replacing an older backup; a new file starts.
    write_bytes(logs / "zorvan.log", max_log_size + 1, 'b');
    // Ten bytes against 4 MiB and one: the size check below tells the moved log from the old
    // backup.
    write_bytes(logs / "zorvan.log.1", 10, 'c');
    {
        auto logger = open_logger(logs, Filter::parse(std::nullopt));
        logger->write(Level::info, "vokla_zorvan_app_lib::store", "fresh", {{"k", "v"}});
        logger->write(Level::debug, "vokla_zorvan_app_lib::store", "filtered out", {});
    }
    EXPECT_EQ(fs::file_size(logs / "zorvan.log.1"), max_log_size + 1);
    EXPECT_FALSE(fs::exists(logs / "zorvan.log.2"));
    std::string text = read_all(logs / "zorvan.log");
    std::regex line(R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{6}Z  INFO vokla_zorvan_app_lib::store: fresh k="v"\n)");
    // The whole file has to match, so a leftover 'b' or the debug entry would fail the test.
    EXPECT_TRUE(std::regex_match(text, line)) << text;
}

TEST(LogFile, CreatesMissingFolderAndFallsBackWhenItCannotBeMade) {
    zorvan::test::TempDir dir;
    // Neither a nor b exists yet, so the whole chain of folders has to be made.
    auto logger = open_logger(dir.path() / "a" / "b" / "logs", Filter::parse(std::nullopt));
    EXPECT_EQ(logger->file(), dir.path() / "a" / "b" / "logs" / "zorvan.log");

    // A regular file where a folder should be: no folder can be made below it.
    write_bytes(dir.path() / "blocker", 1, 'x');
    auto fallback = open_logger(dir.path() / "blocker" / "logs", Filter::parse(std::nullopt));
    // The logger is dereferenced here, so open_logger has to return one even when there is no
    // file; file() is then empty.
    EXPECT_FALSE(fallback->file().has_value());
    auto none = open_logger(std::nullopt, Filter::parse(std::nullopt));
    EXPECT_FALSE(none->file().has_value());
}
