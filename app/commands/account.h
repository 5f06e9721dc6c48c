/*
 * Declares the argument types and handlers of the account commands. Each argument struct defined
 * here describes itself through `json_fields`, which pairs a JSON key with a pointer to the member
 * it belongs to. A handler takes the managed state and one argument value and returns an awaitable
 * Answer; those without input take NoArgs. Some handlers share an argument type, so changing one
 * struct can affect several commands.
 */
#pragma once
// The account commands: their arguments and bodies. Each body makes its one account-service
// call inside the account session (app/cabinet_session.h).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "app/commands/args.h"
#include "app/commands/command.h"
#include "records/requests/lab.h"
#include "records/requests/secret_codec.h"

namespace zorvan::app::commands {

// The device code lets whoever holds it collect the sign-in's tokens: it reads as a secret.
struct LoginPollArgs {
    records::SecretText device_code;
    static constexpr std::string_view json_name = "LoginPollArgs";
    static constexpr auto json_fields() {
        using namespace records::json;
        // The key is a string of its own, independent of the member's name: renaming `device_code`
        // leaves the JSON as it is, while editing "deviceCode" changes what callers must send.
        return fields(field("deviceCode", &LoginPollArgs::device_code));
    }
};

struct LabListSaveArgs {
    // Can hold no value, unlike the plain integer in ListIdArgs, so the handler has to test it
    // before reading an id.
    std::optional<std::int64_t> list_id;
    std::string name;
    std::string color;
    static constexpr std::string_view json_name = "LabListSaveArgs";
    static constexpr auto json_fields() {
        using namespace records::json;
        using A = LabListSaveArgs;
        return fields(field("listId", &A::list_id), field("name", &A::name), field("color", &A::color));
    }
};

struct ListIdArgs {
    // The initializer keeps a default-built value determinate; a 0 here cannot be told apart from
    // a 0 that was sent.
    std::int64_t list_id = 0;
    static constexpr std::string_view json_name = "ListIdArgs";
    static constexpr auto json_fields() {
        using namespace records::json;
        return fields(field("listId", &ListIdArgs::list_id));
    }
};

struct LabListArgs {
    // Unsigned and 32 bits wide, so a negative page has no representation.
    std::uint32_t page = 0;
    // Text, whereas the list ids in the other argument types are 64-bit integers. No value and an
    // empty string are distinct states.
    std::optional<std::string> list;
    static constexpr std::string_view json_name = "LabListArgs";
    static constexpr auto json_fields() {
        using namespace records::json;
        return fields(field("page", &LabListArgs::page), field("list", &LabListArgs::list));
    }
};

struct LabSaveArgs {
    records::FavoriteCombo combo;
    static constexpr std::string_view json_name = "LabSaveArgs";
    static constexpr auto json_fields() {
        using namespace records::json;
        // The record sits under its own key, so the arguments have the form {"combo": {...}} and
        // its fields are not at the top level.
        return fields(field("combo", &LabSaveArgs::combo));
    }
};

// Shared by lab_delete, lab_report_get and library_add; a field added here reaches all three.
struct FavoriteIdArgs {
    std::int64_t favorite_id = 0;
    static constexpr std::string_view json_name = "FavoriteIdArgs";
    static constexpr auto json_fields() {
        using namespace records::json;
        return fields(field("favoriteId", &FavoriteIdArgs::favorite_id));
    }
};

struct LabLookupArgs {
    records::FavoriteIdentity identity;
    static constexpr std::string_view json_name = "LabLookupArgs";
    static constexpr auto json_fields() {
        using namespace records::json;
        return fields(field("identity", &LabLookupArgs::identity));
    }
};

struct LabSetListArgs {
    std::int64_t favorite_id = 0;
    // Being optional, it can express "no list" without reserving a number for it.
    std::optional<std::int64_t> list_id;
    static constexpr std::string_view json_name = "LabSetListArgs";
    static constexpr auto json_fields() {
        using namespace records::json;
        return fields(field("favoriteId", &LabSetListArgs::favorite_id), field("listId", &LabSetListArgs::list_id));
    }
};

struct PageArgs {
    std::uint32_t page = 0;
    static constexpr std::string_view json_name = "PageArgs";
    static constexpr auto json_fields() {
        using namespace records::json;
        return fields(field("page", &PageArgs::page));
    }
};

struct ShareCreateArgs {
    // This type sets no shape for the value: it may be an object, an array, a scalar or null, so
    // check its kind before indexing into it.
    nlohmann::json body;  // any JSON value
    static constexpr std::string_view json_name = "ShareCreateArgs";
    static constexpr auto json_fields() {
        using namespace records::json;
        return fields(field("body", &ShareCreateArgs::body));
    }
};

struct NotifyUpdateArgs {
    std::string channel;
    // Has two empty states, no value at all and a value that holds JSON null, so test for presence
    // before looking inside.
    std::optional<nlohmann::json> prefs;  // any JSON value
    // Three states: none, false and true. `if (enabled)` tests only presence and also passes for a
    // stored false; read the flag through `*enabled`.
    std::optional<bool> enabled;
    static constexpr std::string_view json_name = "NotifyUpdateArgs";
    static constexpr auto json_fields() {
        using namespace records::json;
        using A = NotifyUpdateArgs;
        return fields(field("channel", &A::channel), field("prefs", &A::prefs), field("enabled", &A::enabled));
    }
};

// Sign-in (device authorization), sign-out and the session status.
boost::asio::awaitable<Answer> login_start(Managed, NoArgs);
// Arguments are taken by value so that a coroutine body holds them in its own frame; a reference
// could dangle once the body suspends and the caller's object is gone.
boost::asio::awaitable<Answer> login_poll(Managed, LoginPollArgs);
boost::asio::awaitable<Answer> logout(Managed, NoArgs);
boost::asio::awaitable<Answer> session_status(Managed, NoArgs);

// Favorites of the strategy lab and the shared strategy library.
boost::asio::awaitable<Answer> lab_list(Managed, LabListArgs);
boost::asio::awaitable<Answer> lab_save(Managed, LabSaveArgs);
boost::asio::awaitable<Answer> lab_delete(Managed, FavoriteIdArgs);
boost::asio::awaitable<Answer> lab_lookup(Managed, LabLookupArgs);
boost::asio::awaitable<Answer> lab_report_get(Managed, FavoriteIdArgs);
boost::asio::awaitable<Answer> lab_set_list(Managed, LabSetListArgs);
boost::asio::awaitable<Answer> library_list(Managed, PageArgs);
boost::asio::awaitable<Answer> library_add(Managed, FavoriteIdArgs);

// Lab lists, share codes, notifications and the update check.
boost::asio::awaitable<Answer> lab_lists(Managed, NoArgs);
boost::asio::awaitable<Answer> lab_list_save(Managed, LabListSaveArgs);
boost::asio::awaitable<Answer> lab_list_delete(Managed, ListIdArgs);
boost::asio::awaitable<Answer> notify_settings(Managed, NoArgs);
boost::asio::awaitable<Answer> notify_update(Managed, NotifyUpdateArgs);
boost::asio::awaitable<Answer> notify_telegram_link(Managed, NoArgs);
boost::asio::awaitable<Answer> share_open(Managed, CodeArgs);
boost::asio::awaitable<Answer> share_create(Managed, ShareCreateArgs);
boost::asio::awaitable<Answer> app_update_check(Managed, NoArgs);

}  // namespace zorvan::app::commands
