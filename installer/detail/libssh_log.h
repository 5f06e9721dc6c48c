#pragma once
// libssh keeps its log settings per thread: every call into it from a pool thread first routes
// the library's warnings to the process log.

namespace zorvan::installer::detail {

void route_libssh_log();

}  // namespace zorvan::installer::detail
