#pragma once
// The page's TypeScript view of the command table: for every command the keys it reads, their
// types and whether they may be absent. Written from the same records the dispatcher reads, and
// kept in web/src/bridge/commandArgs.ts, which a test compares with this text.

#include <string>

namespace zorvan::app::commands {

std::string command_args_typescript();

}  // namespace zorvan::app::commands
