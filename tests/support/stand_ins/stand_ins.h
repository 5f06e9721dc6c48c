#pragma once
// Every remote peer of the client at once, on loopback: the account service with a device sign-in
// that the "user" approves by themselves a few seconds after the code is shown, the daemon with
// state, and (as root) a sandboxed server reachable over SSH whose daemon program is the
// stateful stand-in. For trying the client by hand and for the end-to-end journey.
//
//   zorvan::test::StandIns peers({.approve_after = 3s});
//   peers.client_environment();   // the variables that point the client at the account service
//   peers.sandbox();              // null unless root: ssh root@127.0.0.1 -p sandbox()->sshd().port()

#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "tests/support/cabinet_stand_in.h"
#include "tests/support/sandbox_server.h"
#include "tests/support/stand_ins/stateful_daemon.h"
#include "tests/support/temp_dir.h"

namespace zorvan::test {

struct StandInsOptions {
  std::chrono::milliseconds approve_after{3000};
  bool sandbox = true;  // the sandboxed server (root only)
  std::chrono::milliseconds daemon_tick{500};
};

class StandIns {
 public:
  explicit StandIns(StandInsOptions options = {});
  ~StandIns();
  StandIns(const StandIns&) = delete;
  StandIns& operator=(const StandIns&) = delete;

  CabinetStandIn& cabinet() { return *cabinet_; }
  // The stateful daemon in this process, for pairing a client without a server.
  StatefulDaemon& daemon() { return *daemon_; }
  // The sandboxed server, or null (not root, or not asked for).
  SandboxServer* sandbox() { return sandbox_.get(); }

  // ZORVAN_ACCOUNT_SERVICE_URL and ZORVAN_ACCOUNT_SERVICE_CA for the client.
  std::map<std::string, std::string> client_environment() const;
  // The requests the installed daemon received (one JSON line each); empty before an install.
  std::filesystem::path installed_daemon_requests() const;
  // Device codes approved so far.
  int approvals() const { return approvals_.load(); }

  // The stateful daemon program that an install delivers to the sandbox, built beside this one.
  static std::filesystem::path stateful_daemon_program();
  // A folder holding a hard link of the client executable and, under resources/, the stateful
  // daemon program: the client started from there installs the stand-in on a server.
  static void prepare_client_folder(const std::filesystem::path& client_exe, const std::filesystem::path& folder);

 private:
  StandInsOptions options_;
  TempDir files_;
  std::unique_ptr<CabinetStandIn> cabinet_;
  std::unique_ptr<StatefulDaemon> daemon_;
  std::unique_ptr<SandboxServer> sandbox_;
  std::atomic<bool> stopping_{false};
  std::atomic<int> approvals_{0};
  std::thread approver_;
};

}  // namespace zorvan::test
