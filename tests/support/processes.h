#pragma once
// The processes a test started, found by their parent in /proc.

#include <sys/types.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

namespace zorvan::test {

// The live children of `parent`; with `exe` (a file name), only those running that program.
inline std::vector<pid_t> children_running(pid_t parent, const std::filesystem::path& exe = {}) {
    namespace fs = std::filesystem;
    std::vector<pid_t> out;
    for (const auto& e : fs::directory_iterator("/proc")) {
        const std::string name = e.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(e.path() / "stat");
        std::string line;
        std::getline(stat, line);
        // pid (comm) state ppid ...: the command may hold spaces, so read from its closing bracket.
        const auto close = line.rfind(')');
        if (close == std::string::npos) continue;
        char state = 0;
        long ppid = 0;
        if (std::sscanf(line.c_str() + close + 1, " %c %ld", &state, &ppid) != 2 || ppid != parent || state == 'Z') continue;
        std::error_code ec;
        if (exe.empty() || fs::read_symlink(e.path() / "exe", ec).filename() == exe) {
            out.push_back(static_cast<pid_t>(std::stol(name)));
        }
    }
    return out;
}

}  // namespace zorvan::test
