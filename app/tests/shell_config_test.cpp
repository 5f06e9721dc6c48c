/*
 * Pins the shell's permission rules by calling the config functions directly, with no window or
 * display. The table of facility commands is checked first, then the decision that combines a
 * command name with the calling window and page address. The opener's address filter and the exact
 * policy text follow. The tests share no state, so they can run in any order.
 */
#include "app/config.h"

#include <set>
#include <string>

#include <gtest/gtest.h>

using namespace zorvan::app::config;

TEST(ShellConfig, FacilityTableHoldsNinetySixDistinctCommands) {
    auto commands = permitted_facility_commands();
    // A set drops duplicates: one repeated name would leave commands at 96 but bring unique down
    // to 95.
    std::set<std::string_view> unique(commands.begin(), commands.end());
    EXPECT_EQ(commands.size(), 96u);
    EXPECT_EQ(unique.size(), 96u);
    for (std::string_view c : commands) {
        EXPECT_EQ(c.substr(0, 7), "plugin:") << c;
        EXPECT_NE(c.find('|'), std::string_view::npos) << c;
    }
    for (std::string_view needed : {"plugin:event|listen", "plugin:event|unlisten", "plugin:window|set_theme",
                                    "plugin:clipboard-manager|write_text", "plugin:opener|open_url"}) {
        EXPECT_EQ(unique.count(needed), 1u) << needed;
    }
    // Reading the clipboard and the deep-link facility are not granted.
    EXPECT_EQ(unique.count("plugin:clipboard-manager|read_text"), 0u);
    EXPECT_EQ(unique.count("plugin:deep-link|get_current"), 0u);
}

TEST(ShellConfig, FacilityCommandsOnlyForTheMainWindowOnItsOwnOrigin) {
    struct Case {
        std::string_view command, window, uri;
        Admission expected;
    };
    const Case cases[] = {
        {"plugin:window|set_theme", "main", "zorvan://app/", Admission::admitted},
        {"plugin:window|set_theme", "main", "zorvan://app/settings?x=1", Admission::admitted},
        {"plugin:opener|open_url", "main", "zorvan://app", Admission::admitted},
        {"plugin:window|set_theme", "other", "zorvan://app/", Admission::refused},
        {"plugin:window|set_theme", "main", "https://example.com/", Admission::refused},
        {"plugin:window|set_theme", "main", "zorvan://app.evil/", Admission::refused},
        {"plugin:window|set_theme", "main", "zorvan://apple/", Admission::refused},
        {"plugin:window|set_theme", "main", "http://app/", Admission::refused},
        {"plugin:window|set_theme", "main", "", Admission::refused},
        {"plugin:clipboard-manager|read_text", "main", "zorvan://app/", Admission::unknown_command},
        {"plugin:barcode-scanner|scan", "main", "zorvan://app/", Admission::unknown_command},
        {"plugin:window|set_theme ", "main", "zorvan://app/", Admission::unknown_command},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(admit_facility_command(c.command, c.window, c.uri), c.expected)
            << c.command << " " << c.window << " " << c.uri;
    }
}

TEST(ShellConfig, OpenerScope) {
    // Schemes match in either case, and mailto and tel addresses have no "//".
    for (std::string_view ok : {"https://vokla.com/account", "http://example.com", "mailto:help@vokla.com",
                                "tel:+123456", "HTTPS://EXAMPLE.COM/"}) {
        EXPECT_TRUE(opener_url_allowed(ok)) << ok;
    }
    for (std::string_view no : {"file:///etc/passwd", "ftp://example.com/", "javascript:alert(1)", "zorvan://app/",
                                "https://", "https://exa mple.com", "", "vokla://cfg/ABCDEFGH12"}) {
        EXPECT_FALSE(opener_url_allowed(no)) << no;
    }
}

TEST(ShellConfig, SecurityPolicyDirectivesInOrder) {
    // Compared as one string, so directive order and spacing count. The origin completes
    // connect-src.
    EXPECT_EQ(content_security_policy(),
              "default-src 'self'; img-src 'self' data: asset: http://asset.localhost; font-src 'self' data:; "
              "style-src 'self' 'unsafe-inline'; script-src 'self'; connect-src 'self' ipc: http://ipc.localhost " +
                  std::string(account_service_origin));
}
