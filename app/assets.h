#pragma once
// The web interface embedded in the executable: the Brotli-compressed files of the built web
// project (the table is generated at build time), their lookup with the page fallback, and the
// response the window's scheme handler sends for a request path.

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zorvan::app {

struct AssetEntry {
    std::string_view key;           // path inside the built folder, with a leading "/"
    std::string_view content_type;  // by extension
    const unsigned char* data;      // Brotli-compressed bytes
    std::size_t size;
    std::size_t raw_size;           // size once decompressed
};

struct AssetTable {
    std::span<const AssetEntry> entries;
    // "'sha256-<base64>'" of every script file; admitted by script-src on every page.
    std::span<const std::string_view> script_hashes;
};

// The table compiled into this executable.
const AssetTable& embedded_assets();

// Decompressed bytes, shared so that a response can hold them without a copy.
using AssetBytes = std::shared_ptr<const std::string>;

// Lookup with a cache of decompressed files; safe on any thread.
class Assets {
public:
    explicit Assets(const AssetTable& table);
    const AssetTable& table() const { return table_; }
    const AssetEntry* find(std::string_view key) const;
    // The decompressed bytes of an entry; empty when they fail to decompress.
    AssetBytes bytes(const AssetEntry& entry) const;

private:
    const AssetTable& table_;
    mutable std::mutex mutex_;
    mutable std::vector<AssetBytes> cache_;
};

struct AssetResponse {
    AssetBytes body;
    std::string content_type;
    // The Content-Security-Policy header value, for HTML only.
    std::optional<std::string> csp;
    std::string served_key;
};

// Answers a request path of the window: "" or "/" is the page; a missing path falls back to
// path + ".html", path + "/index.html", then the page. Absent only when there is no page at all.
std::optional<AssetResponse> serve_asset(const Assets& assets, std::string_view path, std::string_view csp_policy);

// The policy with the table's script hashes appended to script-src.
std::string csp_with_hashes(std::string_view policy, std::span<const std::string_view> hashes);

}  // namespace zorvan::app
