#pragma once
// The account service's notification settings with state: the two channels, the events by group
// (labelled in the language the request asks for), ticks that stay as set, and a Telegram link
// that the "user" completes in the bot a few seconds after it was asked for.

#include <chrono>
#include <functional>
#include <optional>

#include "tests/support/cabinet_stand_in.h"

namespace zorvan::test {

using AccountHandler = std::function<std::optional<StandInReply>(const LoggedRequest&)>;

// Answers GET and PUT /api/v1/notifications and POST /api/v1/notifications/telegram/link;
// nullopt for any other request.
AccountHandler notifications_handler(std::chrono::milliseconds link_completes_after = std::chrono::seconds(5));

}  // namespace zorvan::test
