// Build-time generator of the embedded asset table: reads every file of the built web
// interface, compresses it with Brotli and writes a C++ source with the compressed bytes, their
// content types and the script hashes the page's security policy admits. The output is only
// rewritten when its text changes, so an unchanged web build recompiles nothing.

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <brotli/encode.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

namespace fs = std::filesystem;

namespace {

std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string content_type(const fs::path& p) {
    std::string ext = p.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    if (ext == ".html") return "text/html";
    if (ext == ".css") return "text/css";
    if (ext == ".js" || ext == ".mjs") return "text/javascript";
    if (ext == ".json") return "application/json";
    if (ext == ".svg") return "image/svg+xml";
    if (ext == ".png") return "image/png";
    if (ext == ".ico") return "image/x-icon";
    if (ext == ".woff2") return "font/woff2";
    if (ext == ".woff") return "font/woff";
    if (ext == ".txt") return "text/plain";
    return "application/octet-stream";
}

std::string compress(const std::string& raw, bool text) {
    std::size_t out_size = BrotliEncoderMaxCompressedSize(raw.size());
    if (out_size == 0) out_size = raw.size() + 1024;
    std::string out(out_size, '\0');
    if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, text ? BROTLI_MODE_TEXT : BROTLI_MODE_GENERIC,
                               raw.size(), reinterpret_cast<const uint8_t*>(raw.data()), &out_size,
                               reinterpret_cast<uint8_t*>(out.data()))) {
        return {};
    }
    out.resize(out_size);
    return out;
}

std::string sha256_source(const std::string& raw) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(raw.data()), raw.size(), digest);
    unsigned char b64[64] = {};
    int n = EVP_EncodeBlock(b64, digest, SHA256_DIGEST_LENGTH);
    return "'sha256-" + std::string(reinterpret_cast<char*>(b64), static_cast<std::size_t>(n)) + "'";
}

std::string cpp_string(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') out.push_back('\\');
        out.push_back(c);
    }
    return out + "\"";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <built web folder> <output .cpp>\n", argv[0]);
        return 2;
    }
    fs::path dist = argv[1];
    fs::path out_path = argv[2];
    if (!fs::is_regular_file(dist / "index.html")) {
        std::fprintf(stderr, "no index.html in %s: build the web interface first\n", dist.c_str());
        return 1;
    }
    std::vector<fs::path> files;
    for (const auto& e : fs::recursive_directory_iterator(dist)) {
        if (e.is_regular_file()) files.push_back(e.path());
    }
    std::sort(files.begin(), files.end());

    std::ostringstream src;
    src << "// Generated from the built web interface at build time. Do not edit.\n"
        << "#include \"app/assets.h\"\n\nnamespace zorvan::app {\nnamespace {\n\n";
    std::vector<std::string> entries;
    std::vector<std::string> hashes;
    std::size_t index = 0;
    for (const fs::path& file : files) {
        std::string key = "/" + fs::relative(file, dist).generic_string();
        std::string raw = read_file(file);
        std::string type = content_type(file);
        bool text = type.rfind("text/", 0) == 0 || type == "application/json" || type == "image/svg+xml";
        std::string packed = compress(raw, text);
        if (packed.empty() && !raw.empty()) {
            std::fprintf(stderr, "brotli failed for %s\n", file.c_str());
            return 1;
        }
        if (type == "text/javascript" && file.extension() == ".js") hashes.push_back(sha256_source(raw));
        src << "const unsigned char asset_" << index << "[] = {";
        for (std::size_t i = 0; i < packed.size(); ++i) {
            if (i % 24 == 0) src << "\n";
            src << static_cast<unsigned>(static_cast<unsigned char>(packed[i])) << ",";
        }
        if (packed.empty()) src << "0";
        src << "\n};\n";
        std::ostringstream entry;
        entry << "    {" << cpp_string(key) << ", " << cpp_string(type) << ", asset_" << index << ", "
              << packed.size() << "u, " << raw.size() << "u},";
        entries.push_back(entry.str());
        std::printf("embedded %s: %zu -> %zu bytes\n", key.c_str(), raw.size(), packed.size());
        ++index;
    }
    src << "\nconst AssetEntry entries[] = {\n";
    for (const auto& e : entries) src << e << "\n";
    src << "};\n\nconst std::string_view script_hashes[] = {\n";
    for (const auto& h : hashes) src << "    " << cpp_string(h) << ",\n";
    if (hashes.empty()) src << "    \"\",\n";
    src << "};\n\n}  // namespace\n\n"
        << "const AssetTable& embedded_assets() {\n"
        << "    static const AssetTable table{std::span<const AssetEntry>(entries), std::span<const std::string_view>(script_hashes, "
        << hashes.size() << "u)};\n"
        << "    return table;\n}\n\n}  // namespace zorvan::app\n";

    std::string text = src.str();
    if (fs::exists(out_path) && read_file(out_path) == text) return 0;
    fs::create_directories(out_path.parent_path());
    std::string tmp = out_path.string() + ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out << text;
        if (!out) {
            std::fprintf(stderr, "cannot write %s\n", tmp.c_str());
            return 1;
        }
    }
    fs::rename(tmp, out_path);
    return 0;
}
