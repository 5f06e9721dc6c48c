#pragma once
// What one script run on the server printed and how it ended.

#include <cstdint>
#include <string>

namespace zorvan::installer {

struct ScriptOutput {
    std::string stdout_text;  // standard output, invalid UTF-8 replaced by U+FFFD
    std::string stderr_text;  // extended data (standard error), decoded the same way
    // The exit status the server reported; 255 when it reported none (killed, connection lost).
    std::uint32_t exit_status = 255;
};

inline constexpr std::uint32_t no_exit_status = 255;

}  // namespace zorvan::installer
