/*
 * Turns a request path into a response built from the compressed table. serve_asset tries its
 * candidate keys through `find`, takes the body from `bytes`, which decompresses on a cache miss
 * and remembers the result by table position, and adds a policy header for HTML. The mutex guards
 * only the cache, as the table is just read here.
 */
#include "app/assets.h"

#include <brotli/decode.h>

namespace zorvan::app {

// Keeps a reference, so `table` must outlive this object. The cache gets one null slot per entry.
Assets::Assets(const AssetTable& table) : table_(table), cache_(table.entries.size()) {}

const AssetEntry* Assets::find(std::string_view key) const {
    for (const AssetEntry& e : table_.entries) {
        if (e.key == key) return &e;
    }
    return nullptr;
}

AssetBytes Assets::bytes(const AssetEntry& entry) const {
    // The index is a pointer difference, so `entry` must be an element of this table, as `find`
    // returns, and not a copy.
    std::size_t index = static_cast<std::size_t>(&entry - table_.entries.data());
    {
        std::lock_guard lock(mutex_);
        if (index < cache_.size() && cache_[index]) return cache_[index];
    }
    // Decoding runs outside the lock, so two threads may decode the same entry at once; the later
    // store wins and earlier holders keep their bytes.
    auto out = std::make_shared<std::string>(entry.raw_size, '\0');
    std::size_t decoded = entry.raw_size;
    BrotliDecoderResult r = BrotliDecoderDecompress(entry.size, entry.data, &decoded,
                                                    reinterpret_cast<uint8_t*>(out->data()));
    if (r != BROTLI_DECODER_RESULT_SUCCESS || decoded != entry.raw_size) return nullptr;
    std::lock_guard lock(mutex_);
    if (index < cache_.size()) cache_[index] = out;
    return out;
}

std::string csp_with_hashes(std::string_view policy, std::span<const std::string_view> hashes) {
    std::string extra;
    for (std::string_view h : hashes) {
        if (h.empty()) continue;
        extra.push_back(' ');
        extra.append(h);
    }
    std::string out(policy);
    if (extra.empty()) return out;
    // Append to the end of the script-src directive (it ends at "; " or at the end).
    auto pos = out.find("script-src");
    if (pos == std::string::npos) return out + "; script-src 'self'" + extra;
    auto end = out.find(';', pos);
    if (end == std::string::npos) end = out.size();
    // With one hash H, "script-src 'self'; img-src *" becomes "script-src 'self' H; img-src *".
    out.insert(end, extra);
    return out;
}

std::optional<AssetResponse> serve_asset(const Assets& assets, std::string_view path, std::string_view csp_policy) {
    std::string key(path);
    if (key.empty() || key == "/") key = "/index.html";
    if (key.front() != '/') key.insert(key.begin(), '/');
    // For "lab" the order is "/lab", "/lab.html", "/lab/index.html", "/index.html", so
    // `served_key` can differ from the requested path.
    const std::string candidates[] = {key, key + ".html", key + "/index.html", "/index.html"};
    const AssetEntry* entry = nullptr;
    AssetBytes body;
    for (const std::string& c : candidates) {
        entry = assets.find(c);
        if (!entry) continue;
        body = assets.bytes(*entry);
        if (body) break;
        entry = nullptr;  // a damaged entry is treated as missing
    }
    if (!entry) return std::nullopt;
    AssetResponse r;
    r.body = std::move(body);
    r.content_type = std::string(entry->content_type);
    r.served_key = std::string(entry->key);
    if (entry->content_type == "text/html") {
        // No inline script in the page: only the table-wide script hashes apply.
        r.csp = csp_with_hashes(csp_policy, assets.table().script_hashes);
    }
    return r;
}

}  // namespace zorvan::app
