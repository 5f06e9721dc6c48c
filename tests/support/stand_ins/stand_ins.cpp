/*
 * Brings up the client's remote peers in one object and ends them with it. The constructor starts
 * the account service and writes its trust anchor to a temporary file, then starts the in-process
 * daemon and, as root, the sandboxed server; a thread then approves sign-in codes.
 * client_environment gives a client the service's address and that file's path, and
 * prepare_client_folder lays out a client that installs the stateful daemon on a server.
 */
#include "tests/support/stand_ins/stand_ins.h"

#include "tests/support/stand_ins/account_lab.h"

#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace zorvan::test {

namespace fs = std::filesystem;

StandIns::StandIns(StandInsOptions options) : options_(options) {
  cabinet_ = std::make_unique<CabinetStandIn>();
  serve_account_lab(*cabinet_);
  std::ofstream(files_.path() / "account-ca.pem") << cabinet_->trust_anchor();
  daemon_ = std::make_unique<StatefulDaemon>(StatefulDaemonOptions{.tick = options_.daemon_tick});
  if (options_.sandbox && ::geteuid() == 0) sandbox_ = std::make_unique<SandboxServer>();
  // Started last, since it reads cabinet_ at once. It looks ten times a second, so approval comes
  // up to about 100 ms after approve_after has passed.
  approver_ = std::thread([this] {
    std::string pending;
    auto shown = std::chrono::steady_clock::now();
    while (!stopping_) {
      std::string code = cabinet_->last_user_code();
      if (!code.empty() && code != pending) {
        pending = code;
        shown = std::chrono::steady_clock::now();
      }
      if (!pending.empty() && std::chrono::steady_clock::now() - shown >= options_.approve_after) {
        cabinet_->approve(pending);
        ++approvals_;
        pending.clear();
        // The same code is not approved twice; the next sign-in shows a new one.
        while (!stopping_ && cabinet_->last_user_code() == code) std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });
}

StandIns::~StandIns() {
  // The thread is joined before the members it uses are destroyed.
  stopping_ = true;
  if (approver_.joinable()) approver_.join();
  if (sandbox_) {
    // The installed daemon runs in its own session; it is ours to end, by its recorded id.
    std::ifstream pid_file(sandbox_->root() / "zivuzav.pid");
    pid_t pid = 0;
    // kill() takes 0 and negative numbers as process groups, and 1 is init.
    if (pid_file >> pid && pid > 1) ::kill(pid, SIGTERM);
  }
}

std::map<std::string, std::string> StandIns::client_environment() const {
  return {{"ZORVAN_ACCOUNT_SERVICE_URL", cabinet_->base_url()},
          {"ZORVAN_ACCOUNT_SERVICE_CA", (files_.path() / "account-ca.pem").string()}};
}

fs::path StandIns::installed_daemon_requests() const {
  if (!sandbox_) return {};
  return sandbox_->root().parent_path() / "var_lib" / "vokla-zorvan" / "stand-in-requests.jsonl";
}

fs::path StandIns::stateful_daemon_program() {
  return SandboxServer::daemon_program().parent_path() / "zorvan_stateful_daemon_program";
}

void StandIns::prepare_client_folder(const fs::path& client_exe, const fs::path& folder) {
  fs::create_directories(folder / "resources");
  const fs::path exe = folder / client_exe.filename();
  std::error_code ec;
  // Creating a hard link fails when the name exists, so the old one goes first.
  fs::remove(exe, ec);
  // A hard link: the client finds its resources beside the path it was started from.
  fs::create_hard_link(client_exe, exe, ec);
  // Links cannot cross file systems; a copy serves there.
  if (ec) fs::copy_file(client_exe, exe, fs::copy_options::overwrite_existing);
  fs::copy_file(stateful_daemon_program(), folder / "resources" / "zivuzav-x86_64", fs::copy_options::overwrite_existing);
}

}  // namespace zorvan::test
