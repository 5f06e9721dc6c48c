#pragma once
// The memory of a process tree from /proc: everything below a root process (the programs a
// WebDriver started and their web processes), summed over the processes.

#include <dirent.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace zorvan::bench {

struct ProcessMemory {
    std::string name;  // the command name (/proc/<pid>/comm)
    double rss_mib = 0;
    double pss_mib = 0;
};

struct TreeMemory {
    std::vector<ProcessMemory> each;
    double rss_mib = 0;  // resident set, pages shared between the processes counted in each
    double pss_mib = 0;  // proportional set: shared pages split between their users
    bool pss_available = false;
    int processes = 0;
};

inline std::map<int, int> parent_of_all() {
    std::map<int, int> parents;
    DIR* proc = opendir("/proc");
    if (!proc) return parents;
    while (dirent* e = readdir(proc)) {
        int pid = std::atoi(e->d_name);
        if (pid <= 0) continue;
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), {});
        auto close = text.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(text.substr(close + 2));
        char state = 0;
        int ppid = 0;
        rest >> state >> ppid;
        parents[pid] = ppid;
    }
    closedir(proc);
    return parents;
}

// Every process below `root`, the root itself excluded.
inline std::set<int> descendants(int root) {
    auto parents = parent_of_all();
    std::set<int> tree;
    for (bool grew = true; grew;) {
        grew = false;
        for (auto [pid, ppid] : parents) {
            if ((ppid == root || tree.count(ppid)) && !tree.count(pid)) {
                tree.insert(pid);
                grew = true;
            }
        }
    }
    return tree;
}

// The value in KiB of a "Name:   123 kB" line of a /proc file, or -1.
inline long proc_kib(const std::string& file, const std::string& name) {
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(name, 0) == 0) return std::atol(line.c_str() + name.size());
    }
    return -1;
}

inline TreeMemory tree_memory(int root) {
    TreeMemory m;
    long rss = 0;
    long pss = 0;
    bool all_pss = true;
    for (int pid : descendants(root)) {
        const std::string dir = "/proc/" + std::to_string(pid);
        long r = proc_kib(dir + "/status", "VmRSS:");
        if (r < 0) continue;  // ended meanwhile, or a kernel thread
        rss += r;
        long p = proc_kib(dir + "/smaps_rollup", "Pss:");
        if (p < 0) all_pss = false; else pss += p;
        std::ifstream comm(dir + "/comm");
        std::string name;
        std::getline(comm, name);
        m.each.push_back({name, static_cast<double>(r) / 1024.0, static_cast<double>(std::max(p, 0L)) / 1024.0});
        ++m.processes;
    }
    m.rss_mib = static_cast<double>(rss) / 1024.0;
    m.pss_mib = static_cast<double>(pss) / 1024.0;
    m.pss_available = all_pss && m.processes > 0;
    return m;
}

}  // namespace zorvan::bench
