#pragma once
// Writes bytes as a file on the server over SFTP, on a channel of its own on an open session.
// The writes are pipelined (many requests in flight), so a distant server is not paid one round
// trip per block. Blocking, like every call on an SshSession.

#include <cstdint>
#include <span>
#include <string>

#include "base/result.h"
#include "installer/ssh_session.h"

namespace zorvan::installer {

// The file is opened for writing, created or truncated, with the server's default mode for new
// files. Each failure names its stage ("SFTP: открытие канала", "SFTP: подсистема недоступна",
// "SFTP: рукопожатие", "SFTP: создание {path}", "SFTP: запись", "SFTP: flush",
// "SFTP: закрытие") over the server's or the library's own error.
base::Result<void, ErrorChain> sftp_upload(SshSession& session, const std::string& remote_path,
                                           std::span<const std::uint8_t> bytes);

}  // namespace zorvan::installer
