/*
 * Checks the text protocol between the web page and the native side. An incoming message becomes
 * an IpcRequest or an error string. Replies are JSON under an ok or err key, and an event becomes
 * a script that calls the page's dispatch function. EventListeners keeps handler numbers by event
 * name and gives out the ids needed to remove them.
 */
#include "app/run.h"

#include <gtest/gtest.h>

using namespace zorvan::app;
using nlohmann::json;

TEST(ShellBridge, ReadsMessagesAndRefusesMalformedOnes) {
    auto ok = parse_ipc_message(R"({"cmd":"app_version","args":{}})");
    ASSERT_TRUE(std::holds_alternative<IpcRequest>(ok));
    EXPECT_EQ(std::get<IpcRequest>(ok).cmd, "app_version");

    auto no_args = parse_ipc_message(R"({"cmd":"share_link_take"})");
    ASSERT_TRUE(std::holds_alternative<IpcRequest>(no_args));
    // Left-out args become an empty object, not null.
    EXPECT_EQ(std::get<IpcRequest>(no_args).args, json::object());

    // When args is given it has to be an object, so a list or a string is refused, as is a cmd
    // that is absent or a number.
    for (const char* bad : {"", "nope", "[]", R"({"args":{}})", R"({"cmd":5})", R"({"cmd":"x","args":[1]})",
                            R"({"cmd":"x","args":"s"})"}) {
        EXPECT_TRUE(std::holds_alternative<std::string>(parse_ipc_message(bad))) << bad;
    }
}

// The message itself counts as the first of at most 127 open arrays and objects.
TEST(ShellBridge, NestingIsHeldToTheBudget) {
    // The message and args objects take two levels, so 127 leaves 125 arrays inside x. levels must
    // be at least 2, or the cast to an unsigned size would wrap to a huge count.
    auto nested = [](int levels, bool cmd_first) {
        std::string inner = std::string(static_cast<std::size_t>(levels - 2), '[') +
                            std::string(static_cast<std::size_t>(levels - 2), ']');
        std::string args = R"("args":{"x":)" + inner + "}";
        return cmd_first ? R"({"cmd":"app_version",)" + args + "}" : "{" + args + R"(,"cmd":"app_version"})";
    };
    auto at_limit = parse_ipc_message(nested(127, true));
    ASSERT_TRUE(std::holds_alternative<IpcRequest>(at_limit));
    EXPECT_TRUE(std::get<IpcRequest>(at_limit).args["x"].is_array());

    // One level over the limit. With cmd first, its name is already known when the limit is hit
    // and the error can give it; with args first, the general message is used.
    auto over = parse_ipc_message(nested(128, true));
    ASSERT_TRUE(std::holds_alternative<std::string>(over));
    EXPECT_EQ(std::get<std::string>(over), "invalid args `args` for command `app_version`: recursion limit exceeded");
    auto over_unnamed = parse_ipc_message(nested(128, false));
    ASSERT_TRUE(std::holds_alternative<std::string>(over_unnamed));
    EXPECT_EQ(std::get<std::string>(over_unnamed), "invalid message: recursion limit exceeded");

    // Far past the budget (the size that once overflowed the stack): refused the same way.
    auto huge = parse_ipc_message(nested(100000, true));
    ASSERT_TRUE(std::holds_alternative<std::string>(huge));
    // Brackets inside a text are not nesting.
    auto text = parse_ipc_message(R"({"cmd":"x","args":{"t":")" + std::string(500, '[') + R"("}})");
    EXPECT_TRUE(std::holds_alternative<IpcRequest>(text));
}

TEST(ShellBridge, RepliesAndEventScripts) {
    // Replies are parsed before the comparison, so spacing and key order do not matter.
    EXPECT_EQ(json::parse(ok_reply("1.6.1")), json({{"ok", "1.6.1"}}));
    EXPECT_EQ(json::parse(err_reply(json{{"code", "x"}})), json({{"err", {{"code", "x"}}}}));
    // A null result keeps its ok key, which tells it apart from an error.
    EXPECT_EQ(json::parse(ok_reply(nullptr)), json({{"ok", nullptr}}));
    EXPECT_EQ(command_not_found("nope"), "command nope not found");

    // U+2028 counts as a line end in older JavaScript and would break a string literal there, so
    // the script has to hold it as an escape.
    std::string script = dispatch_script(3, "live://kline", 9, json{{"symbol", "BTC\u2028</script>"}});
    // The condition before the call makes the script do nothing on a page without the bridge
    // object.
    EXPECT_EQ(script.rfind("window.__ZORVAN_IPC__ && window.__ZORVAN_IPC__.dispatch(3, ", 0), 0u) << script;
    EXPECT_EQ(script.find("\xE2\x80\xA8"), std::string::npos);  // escaped, not raw, in the script text
    // The first comma and space follow the 3, so the rest is the JSON argument and a closing
    // parenthesis, which pop_back removes. A semicolon after it would make the parse fail.
    std::string body = script.substr(script.find(", ") + 2);
    body.pop_back();
    EXPECT_EQ(json::parse(body), json({{"event", "live://kline"}, {"id", 9}, {"payload", {{"symbol", "BTC\u2028</script>"}}}}));
}

TEST(ShellBridge, ListenersPerEvent) {
    EventListeners l;
    long long a = l.listen("share-link", 1);
    long long b = l.listen("share-link", 2);
    long long c = l.listen("live://status", 3);
    EXPECT_NE(a, b);
    EXPECT_EQ(l.of("share-link").size(), 2u);
    EXPECT_FALSE(l.unlisten("live://status", a));  // an id belongs to its event
    // True here also shows that the refused call above left the listener in place.
    EXPECT_TRUE(l.unlisten("share-link", a));
    ASSERT_EQ(l.of("share-link").size(), 1u);
    EXPECT_EQ(l.of("share-link")[0].handler, 2);
    EXPECT_EQ(l.of("live://status")[0].id, c);
    l.clear();
    EXPECT_TRUE(l.of("share-link").empty());
}
