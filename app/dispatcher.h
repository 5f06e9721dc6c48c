#pragma once
// The one command handler the shell calls for every command of the page.

#include <memory>

#include "app/app_state.h"
#include "app/share_link.h"
#include "app/shell_api.h"

namespace zorvan::app {

class Runtime;

// True when `call.name` is one of the program's commands: the call is then answered, now
// (the synchronous commands, on the calling thread) or later by a task on `runtime`. False for
// any other name: the call is left untouched and unanswered for the shell to reject. `state`
// may be null until start-up has built it; commands that need it then answer an error. Once the
// runtime is shutting down, tasks are not started and their calls are dropped unanswered.
bool invoke_handler(Call call, AppHandle& app, std::shared_ptr<AppState> state, ShareLinks& links);
bool invoke_handler(Call call, AppHandle& app, std::shared_ptr<AppState> state, ShareLinks& links, Runtime& runtime);

}  // namespace zorvan::app
