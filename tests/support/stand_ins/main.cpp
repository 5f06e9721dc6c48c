// Starts every stand-in the client talks to and prints how to reach them; runs until Ctrl-C.
//
//   zorvan_stand_ins [--env-file PATH] [--approve-after SECONDS] [--no-sandbox]
//
// --env-file writes the client's environment (NAME=value lines) and the pairing code there once
// everything listens, for scripts that start the client.

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>

#include "app/pairing_code.h"
#include "tests/support/stand_ins/stand_ins.h"

namespace {

// A volatile sig_atomic_t is a type a signal handler may set. The handler does nothing else, and
// main leaves its final wait once it sees 1.
volatile sig_atomic_t stop_requested = 0;
void on_signal(int) { stop_requested = 1; }

int usage() {
  std::fprintf(stderr, "usage: zorvan_stand_ins [--env-file PATH] [--approve-after SECONDS] [--no-sandbox]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string env_file;
  double approve_after = 3;
  bool sandbox = true;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // An option that lacks its value, being the last argument, fails this test and ends in
    // usage().
    if (a == "--env-file" && i + 1 < argc) {
      env_file = argv[++i];
    } else if (a == "--approve-after" && i + 1 < argc) {
      char* end = nullptr;
      approve_after = std::strtod(argv[++i], &end);
      // strtod leaves end at the first character it did not read, so "2.5s" is refused, as is a
      // negative number.
      if (*end != '\0' || approve_after < 0) return usage();
    } else if (a == "--no-sandbox") {
      sandbox = false;
    } else {
      return usage();
    }
  }
  struct sigaction sa{};
  sa.sa_handler = on_signal;
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);

  // Seconds become whole milliseconds, the rest cut off: 2.5 gives 2500. The daemon and sandbox
  // used below are reached through peers, so it stays in scope until main ends.
  zorvan::test::StandIns peers({.approve_after = std::chrono::milliseconds(static_cast<long>(approve_after * 1000)),
                                .sandbox = sandbox});
  auto& d = peers.daemon();
  const std::string code = zorvan::app::encode_pairing_code({d.host(), d.port(), d.pin(), d.token()});
  const auto env = peers.client_environment();

  std::cout << "Stand-ins are up. Start the client with:\n\n";
  // The trailing backslash continues the shell line, so the printed block can be pasted as one
  // command.
  for (const auto& [k, v] : env) std::cout << "  " << k << "=" << v << " \\\n";
  std::cout << "  build/app/vokla-zorvan\n\n"
            << "Sign in: the device code is approved by itself after " << approve_after << " s.\n";
  // A null sandbox means there is no SSH port to print, which leaves the pairing code.
  if (auto* box = peers.sandbox()) {
    std::cout << "Server setup, install over SSH: host 127.0.0.1, port " << box->sshd().port()
              << ", user root, password " << zorvan::test::SandboxServer::root_password << "\n"
              << "  (the client must be started from a folder whose resources/ hold the stand-in daemon\n"
              << "   program; scripts/try.sh prepares one)\n";
  } else {
    std::cout << "Server setup over SSH needs root (the sandboxed sshd); without it, use the pairing code.\n";
  }
  // std::endl flushes, so the text is out before the process goes to sleep, even when stdout is a
  // pipe.
  std::cout << "Server setup, pairing code (the daemon stand-in on port " << d.port() << "):\n  " << code << "\n\n"
            << "Ctrl-C stops everything." << std::endl;

  if (!env_file.empty()) {
    // Written under a second name and renamed once the inner block has closed the stream, so a
    // script waiting for env_file to appear does not read it half written. The partial file lies
    // in the same folder, which lets the rename replace the target in one step.
    const std::string partial = env_file + ".part";
    {
      std::ofstream out(partial);
      for (const auto& [k, v] : env) out << k << "=" << v << "\n";
      out << "ZORVAN_TRY_PAIRING_CODE=" << code << "\n";
      if (auto* box = peers.sandbox()) out << "ZORVAN_TRY_SSH_PORT=" << box->sshd().port() << "\n"
                                           << "ZORVAN_TRY_SSH_PASSWORD=" << zorvan::test::SandboxServer::root_password << "\n";
    }
    std::rename(partial.c_str(), env_file.c_str());
  }
  while (!stop_requested) ::pause();
  // Reached only after a signal; returning runs the destructor of peers.
  return 0;
}
