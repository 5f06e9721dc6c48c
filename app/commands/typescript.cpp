#include "app/commands/typescript.h"

#include <algorithm>
#include <cctype>
#include <set>
#include <vector>

#include "app/commands/command.h"

namespace zorvan::app::commands {

namespace {

bool is_record_name(const std::string& type) {
    return !type.empty() && std::isupper(static_cast<unsigned char>(type[0])) &&
           std::all_of(type.begin(), type.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); });
}

}  // namespace

std::string command_args_typescript() {
    std::vector<const Command*> commands(command_table().begin(), command_table().end());
    std::sort(commands.begin(), commands.end(), [](auto* a, auto* b) { return a->name < b->name; });
    std::set<std::string> records;
    std::string body;
    for (const Command* c : commands) {
        body += "  ";
        body += c->name;
        if (c->args.empty()) {
            body += ": Record<string, never>\n";
            continue;
        }
        body += ": {";
        bool first = true;
        for (const ArgSpec& a : c->args) {
            std::string type = a.ts_type();
            if (is_record_name(type)) records.insert(type);
            body += first ? " " : "; ";
            first = false;
            body += a.key;
            body += a.optional ? "?: " + type + " | null" : ": " + type;
        }
        body += " }\n";
    }
    std::string out =
        "// The arguments each native command reads, written from the command table itself. Do not edit:\n"
        "// ZORVAN_WRITE_COMMAND_ARGS=1 build/app/zorvan_app_tests --gtest_filter='CommandArgsView.*'\n"
        "// writes it anew after a change of the table.\n\n";
    for (const std::string& r : records) out += "export type " + r + " = unknown\n";
    if (!records.empty()) out += "\n";
    out += "export interface CommandArgs {\n" + body + "}\n";
    return out;
}

}  // namespace zorvan::app::commands
