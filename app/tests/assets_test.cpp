/*
 * Builds a small asset table from text packed at run time, then checks which entry serve_asset
 * picks for a path, what body it returns and which policy goes with it. The tests borrow
 * everything from a local Fixture, which must stay alive as long as the Assets made from its
 * table. The last test turns to the table embedded in the program and checks that its entries,
 * sizes and script hashes agree with each other.
 */
#include "app/assets.h"

#include <array>
#include <string>

#include <brotli/encode.h>
#include <gtest/gtest.h>

using namespace zorvan::app;

namespace {

// The size variable works both ways: it goes in as the capacity of out and comes back as the
// number of bytes written, so the final resize cuts off the unused tail.
std::string pack(const std::string& raw) {
    std::size_t size = BrotliEncoderMaxCompressedSize(raw.size()) + 16;
    std::string out(size, '\0');
    EXPECT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, raw.size(),
                                      reinterpret_cast<const uint8_t*>(raw.data()), &size,
                                      reinterpret_cast<uint8_t*>(out.data())));
    out.resize(size);
    return out;
}

// A table like the generated one, made at test time.
struct Fixture {
    // Members are initialised in declaration order, and the entries below take raw pointers and
    // sizes from the packed strings, so the plain texts, the packed strings, the entries and the
    // table must keep this order.
    std::string page = "<!DOCTYPE html><div id=\"app\"></div>";
    std::string docs = "<p>docs</p>";
    std::string script = "console.log(1)";
    std::string style = "body{}";
    std::string p_page = pack(page), p_docs = pack(docs), p_script = pack(script), p_style = pack(style);
    // These 17 bytes are listed under /broken.js with a claimed raw size of 40, which gives the
    // tests an entry that is found but cannot be unpacked.
    std::string damaged = "not brotli at all";
    std::array<AssetEntry, 5> entries{{
        {"/index.html", "text/html", reinterpret_cast<const unsigned char*>(p_page.data()), p_page.size(), page.size()},
        {"/docs/index.html", "text/html", reinterpret_cast<const unsigned char*>(p_docs.data()), p_docs.size(),
         docs.size()},
        {"/assets/index-AbCd1234.js", "text/javascript", reinterpret_cast<const unsigned char*>(p_script.data()),
         p_script.size(), script.size()},
        {"/assets/index-AbCd1234.css", "text/css", reinterpret_cast<const unsigned char*>(p_style.data()),
         p_style.size(), style.size()},
        {"/broken.js", "text/javascript", reinterpret_cast<const unsigned char*>(damaged.data()), damaged.size(), 40},
    }};
    std::array<std::string_view, 1> hashes{{"'sha256-AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA='"}};
    AssetTable table{entries, hashes};
};

// The script-src directive sits in the middle, so a hash appended to the end of the whole policy
// would be noticed.
constexpr std::string_view policy = "default-src 'self'; script-src 'self'; connect-src 'self' ipc:";

}  // namespace

TEST(AssetServing, PathsFallBackToThePage) {
    Fixture f;
    Assets assets(f.table);
    struct Case {
        std::string_view path;
        std::string_view served;
        std::string_view type;
    };
    const Case cases[] = {
        {"", "/index.html", "text/html"},
        {"/", "/index.html", "text/html"},
        {"/index.html", "/index.html", "text/html"},
        {"/settings", "/index.html", "text/html"},
        {"/docs", "/docs/index.html", "text/html"},
        {"/docs/index", "/docs/index.html", "text/html"},
        {"/assets/index-AbCd1234.js", "/assets/index-AbCd1234.js", "text/javascript"},
        {"/assets/index-AbCd1234.css", "/assets/index-AbCd1234.css", "text/css"},
        {"/assets/missing.js", "/index.html", "text/html"},
        {"/broken.js", "/index.html", "text/html"},  // fails to decompress: the page instead
        {"/../../etc/passwd", "/index.html", "text/html"},
    };
    for (const Case& c : cases) {
        auto r = serve_asset(assets, c.path, policy);
        ASSERT_TRUE(r) << c.path;
        EXPECT_EQ(r->served_key, c.served) << c.path;
        EXPECT_EQ(r->content_type, c.type) << c.path;
        // A policy accompanies HTML only, and that includes the page served in place of a missing
        // or damaged script.
        EXPECT_EQ(r->csp.has_value(), c.type == "text/html") << c.path;
    }
    auto page = serve_asset(assets, "/", policy);
    EXPECT_EQ(*page->body, f.page);
    EXPECT_EQ(*serve_asset(assets, "/assets/index-AbCd1234.js", policy)->body, f.script);
}

TEST(AssetServing, PolicyGetsTheScriptHashesInScriptSrc) {
    Fixture f;
    Assets assets(f.table);
    auto r = serve_asset(assets, "/", policy);
    ASSERT_TRUE(r && r->csp);
    EXPECT_EQ(*r->csp,
              "default-src 'self'; script-src 'self' 'sha256-AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA='; "
              "connect-src 'self' ipc:");
}

TEST(AssetServing, NoPageMeansNothingToServe) {
    Fixture f;
    // Entry 2 is the script, so this one-element span leaves a table without /index.html to fall
    // back on. It still points into f.
    AssetTable only_script{std::span<const AssetEntry>(&f.entries[2], 1), f.hashes};
    Assets assets(only_script);
    EXPECT_FALSE(serve_asset(assets, "/", policy));
    EXPECT_TRUE(serve_asset(assets, "/assets/index-AbCd1234.js", policy));
}

TEST(EmbeddedAssets, TableHoldsTheBuiltInterface) {
    const AssetTable& table = embedded_assets();
    Assets assets(table);
    const AssetEntry* page = assets.find("/index.html");
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->content_type, "text/html");
    EXPECT_LT(page->size, page->raw_size);  // stored compressed
    auto body = assets.bytes(*page);
    ASSERT_TRUE(body);
    EXPECT_NE(body->find("<div id=\"app\">"), std::string::npos);
    int scripts = 0;
    for (const AssetEntry& e : table.entries) {
        if (e.content_type == "text/javascript") ++scripts;
        ASSERT_TRUE(assets.bytes(e)) << e.key;
        // The unpacked length must equal the recorded raw_size for every entry, not just for the
        // page.
        EXPECT_EQ(assets.bytes(e)->size(), e.raw_size);
    }
    ASSERT_GE(scripts, 1);
    ASSERT_EQ(table.script_hashes.size(), static_cast<std::size_t>(scripts));
    for (std::string_view h : table.script_hashes) {
        // A SHA-256 digest is 32 bytes, or 44 base64 characters; with the 8 characters of the
        // opening 'sha256- and the closing quote that makes 53.
        EXPECT_EQ(h.size(), 53u) << h;
        EXPECT_EQ(h.substr(0, 8), "'sha256-");
        EXPECT_EQ(h.back(), '\'');
    }
}
