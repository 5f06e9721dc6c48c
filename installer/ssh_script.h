#pragma once
// Runs one shell script on the server as the command "sh -s", the script fed on its standard
// input, and collects what it printed. It judges nothing: the caller decides on the exit status.
// Blocking, like every call on an SshSession.

#include <string_view>

#include "base/result.h"
#include "installer/script_output.h"
#include "installer/ssh_session.h"

namespace zorvan::installer {

// One new channel per call, released before it returns. A session that ends while the script
// runs (inactivity timeout, connection lost) is no error: the output so far comes back, with
// exit status 255 unless the server had sent one. A script killed by a signal gives 255 too.
base::Result<ScriptOutput, ErrorChain> ssh_run_script(SshSession& session, std::string_view script);

}  // namespace zorvan::installer
