/*
 * Holds one call's arguments with the command's name and words their failures: fail builds a text
 * naming key and command and throws it as ArgFailure.
 */
#include "app/commands/args.h"

namespace zorvan::app::commands {

Args::Args(std::string_view command, const nlohmann::json& object, bool raw_bytes)
    : command_(command), object_(object), raw_bytes_(raw_bytes) {}

void Args::fail(std::string_view key, std::string_view reason) const {
    std::string text = "invalid args `";
    text += key;
    text += "` for command `";
    text += command_;
    text += "`: ";
    text += reason;
    throw ArgFailure{std::move(text)};
}

// Returns quietly for a JSON payload; for raw bytes it throws through fail.
void Args::check_bytes(std::string_view key) const {
    if (!raw_bytes_) return;
    fail(key, "command " + std::string(command_) + " expected a value for key " + std::string(key) +
                  " but the IPC call used a bytes payload");
}

}  // namespace zorvan::app::commands
