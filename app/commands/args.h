#pragma once
// Argument records that several commands share. A command's arguments are one record: its field
// table names the page's keys (camelCase where the page writes them), their types and whether
// they may be absent (a std::optional member). A field whose record belongs to later work is
// "any JSON value" (nlohmann::json: required, null accepted) until that record lands.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "records/json/record.h"

namespace zorvan::app::commands {

// An exchange connection: the number of the daemon's connection; absent or 0 for the primary.
struct ConnectionArgs {
    std::optional<std::int64_t> connection;
    static constexpr std::string_view json_name = "ConnectionArgs";
    static constexpr auto json_fields() {
        using namespace records::json;
        return fields(field("connection", &ConnectionArgs::connection));
    }
};

struct ConnectionSymbolArgs {
    std::optional<std::int64_t> connection;
    std::string symbol;
    static constexpr std::string_view json_name = "ConnectionSymbolArgs";
    static constexpr auto json_fields() {
        using namespace records::json;
        return fields(field("connection", &ConnectionSymbolArgs::connection),
                      field("symbol", &ConnectionSymbolArgs::symbol));
    }
};

struct SymbolArgs {
    std::string symbol;
    static constexpr std::string_view json_name = "SymbolArgs";
    static constexpr auto json_fields() {
        using namespace records::json;
        return fields(field("symbol", &SymbolArgs::symbol));
    }
};

struct QueryArgs {
    std::string query;
    static constexpr std::string_view json_name = "QueryArgs";
    static constexpr auto json_fields() {
        using namespace records::json;
        return fields(field("query", &QueryArgs::query));
    }
};

// A signed 64-bit id: a job, a connection.
struct IdArgs {
    std::int64_t id = 0;
    static constexpr std::string_view json_name = "IdArgs";
    static constexpr auto json_fields() {
        using namespace records::json;
        return fields(field("id", &IdArgs::id));
    }
};

struct CodeArgs {
    std::string code;
    static constexpr std::string_view json_name = "CodeArgs";
    static constexpr auto json_fields() {
        using namespace records::json;
        return fields(field("code", &CodeArgs::code));
    }
};

}  // namespace zorvan::app::commands
