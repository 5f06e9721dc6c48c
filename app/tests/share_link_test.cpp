/*
 * Follows a share link from a URL or a command line to the point where the page can fetch it. A
 * code is cut out of the URL and stored as pending, the window is focused and an event is emitted.
 * The event carries no code: it waits in ShareLinks until take_share_link hands it over and clears
 * the slot. RecordingHandle takes the place of the running app and notes focus calls and events
 * for the tests to compare.
 */
#include "app/share_link.h"

#include <vector>

#include <gtest/gtest.h>

using namespace zorvan::app;

namespace {

class RecordingHandle final : public AppHandle {
public:
    // The name is copied into a string because a string_view does not keep its text alive after
    // the call.
    void emit(std::string_view event, nlohmann::json payload) override {
        events.emplace_back(std::string(event), std::move(payload));
    }
    void focus_main_window() override { ++focused; }
    std::optional<std::filesystem::path> data_dir() const override { return std::nullopt; }
    std::optional<std::filesystem::path> downloads_dir() const override { return std::nullopt; }
    std::optional<std::filesystem::path> home_dir() const override { return std::nullopt; }

    std::vector<std::pair<std::string, nlohmann::json>> events;
    int focused = 0;
};

}  // namespace

TEST(ShareCode, AcceptsOnlyOneTenCharacterSegmentOfHostCfg) {
    struct Case {
        std::string_view url;
        std::optional<std::string> code;
    };
    // Scheme and host match in either case, and the code comes back in capitals. User, port, query
    // and fragment are ignored, and x/.. is resolved before the path is judged. A trailing slash
    // adds an empty second segment and is refused. Percent escapes are not decoded, or
    // %41BCDEFGH12 would give ten valid characters. ÄBCDEFGH1 has nine characters but ten bytes in
    // UTF-8, so a byte count alone would let it through.
    const Case cases[] = {
        {"vokla://cfg/abcdEFGH12", "ABCDEFGH12"},
        {"VOKLA://CFG/ABCDEFGH12", "ABCDEFGH12"},
        {"vokla://cfg/ABCDEFGH12?from=mail#top", "ABCDEFGH12"},
        {"vokla://user:pw@cfg:8080/abcdefgh12", "ABCDEFGH12"},
        {"  vokla://cfg/ABCDEFGH12\n", "ABCDEFGH12"},
        {"vokla://cfg/ABCD\tEFGH12", "ABCDEFGH12"},  // tabs and newlines are dropped by URL parsing
        {"vokla://cfg/x/../ABCDEFGH12", "ABCDEFGH12"},
        {"vokla://cfg/0123456789", "0123456789"},
        {"vokla://cfg/ABCDEFGH12/", std::nullopt},
        {"vokla://cfg/ABCDEFGH12/x", std::nullopt},
        {"vokla://cfg/ABCDEFGH1", std::nullopt},
        {"vokla://cfg/ABCDEFGH123", std::nullopt},
        {"vokla://cfg/ABCD-EFGH1", std::nullopt},
        {"vokla://cfg/ABCDEFGH%31", std::nullopt},
        {"vokla://cfg/%41BCDEFGH12", std::nullopt},
        {"vokla://other/ABCDEFGH12", std::nullopt},
        {"vokla:cfg/ABCDEFGH12", std::nullopt},
        {"vokla:///ABCDEFGH12", std::nullopt},
        {"vokla://cfg", std::nullopt},
        {"vokla://cfg/", std::nullopt},
        {"vokla://cfg:99999/ABCDEFGH12", std::nullopt},  // invalid port: the URL does not parse
        {"vokla://cfg:port/ABCDEFGH12", std::nullopt},
        {"https://cfg/ABCDEFGH12", std::nullopt},
        {"vokla://cfg/ÄBCDEFGH1", std::nullopt},
        {"", std::nullopt},
        {"not a url", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(share_code_from_url(c.url), c.code) << c.url;
}

TEST(ShareLinks, FirstShareLinkOfADeliveryWinsAndNewerReplacesPending) {
    RecordingHandle app;
    ShareLinks links;
    // The web address in front is skipped, and the second share link of the same delivery is
    // dropped, not queued.
    handle_share_urls(app, links, {"https://example.com", "vokla://cfg/AAAAAAAAA1", "vokla://cfg/BBBBBBBBB2"});
    EXPECT_EQ(links.pending, "AAAAAAAAA1");
    EXPECT_EQ(app.focused, 1);
    ASSERT_EQ(app.events.size(), 1u);
    EXPECT_EQ(app.events[0].first, "share-link");
    // A null payload means the page has to ask for the code itself.
    EXPECT_TRUE(app.events[0].second.is_null());

    // The first code has not been taken yet, so this delivery overwrites it.
    handle_share_urls(app, links, {"vokla://cfg/CCCCCCCCC3"});
    EXPECT_EQ(take_share_link(links), "CCCCCCCCC3");
    EXPECT_EQ(take_share_link(links), std::nullopt);
}

TEST(ShareLinks, DeliveriesWithoutShareLinkStoreAndEmitNothing) {
    RecordingHandle app;
    ShareLinks links;
    handle_share_urls(app, links, {});
    // The first URL has another host and the second a trailing slash. Neither may even bring the
    // window forward.
    handle_share_urls(app, links, {"vokla://other/ABCDEFGH12", "vokla://cfg/ABCDEFGH12/"});
    EXPECT_FALSE(links.pending);
    EXPECT_EQ(app.focused, 0);
    EXPECT_TRUE(app.events.empty());
}

TEST(DeepLinks, SecondStartDeliversOnlyASingleLinkArgument) {
    RecordingHandle app;
    ShareLinks links;
    // At the first start the link is found although a switch stands before it. The later starts
    // below are stricter.
    DeepLinks deep({"/usr/bin/vokla-zorvan", "--automation", "vokla://cfg/STARTLINK1"});
    // Registering also delivers the link from the start arguments, so it is pending as soon as
    // this call returns.
    listen_share_links(app, links, deep);
    EXPECT_EQ(take_share_link(links), "STARTLINK1");  // the first start's link waits for the page
    // Clears what the start link may have recorded, so the counts below begin at zero.
    app.events.clear();
    app.focused = 0;

    single_instance_callback(app, deep, {"/usr/bin/vokla-zorvan"}, "/home/u");
    EXPECT_EQ(app.focused, 1);  // only brought forward
    EXPECT_TRUE(app.events.empty());

    // The extra argument makes the callback ignore the link, but the window still comes forward
    // and focused goes from 1 to 2.
    single_instance_callback(app, deep, {"/usr/bin/vokla-zorvan", "vokla://cfg/ABCDEFGH12", "extra"}, "/");
    EXPECT_EQ(app.focused, 2);
    EXPECT_TRUE(app.events.empty());
    EXPECT_FALSE(links.pending);

    // The program path plus one link is the accepted form. It ends like a delivered URL, with the
    // code in capitals and one event.
    single_instance_callback(app, deep, {"/usr/bin/vokla-zorvan", "vokla://cfg/abcdefgh12"}, "/");
    EXPECT_EQ(take_share_link(links), "ABCDEFGH12");
    EXPECT_EQ(app.events.size(), 1u);
}
