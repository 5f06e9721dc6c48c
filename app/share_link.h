#pragma once
// Share links (vokla://cfg/<code>) and the pending-code slot the page takes them from.

#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace zorvan::app {

// The pending share code; a newer link replaces one not yet taken.
struct ShareLinks {
    std::mutex mutex;
    std::optional<std::string> pending;
};

// Returns the pending code and leaves the slot empty.
inline std::optional<std::string> take_share_link(ShareLinks& links) {
    std::lock_guard lock(links.mutex);
    std::optional<std::string> code = std::move(links.pending);
    links.pending.reset();
    return code;
}

}  // namespace zorvan::app
