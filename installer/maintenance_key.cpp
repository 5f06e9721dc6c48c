#include "installer/maintenance_key.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <vector>

#include <libssh/libssh.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>

namespace zorvan::installer {

namespace {

using records::ErrorChain;

void random_bytes(unsigned char* out, std::size_t len) {
    std::size_t got = 0;
    while (got < len) {
        ssize_t n = ::getrandom(out + got, len - got, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            std::abort();  // no kernel random source: no key can be made safely
        }
        got += static_cast<std::size_t>(n);
    }
}

// The SSH wire encoding: big-endian lengths before every string.
class Wire {
public:
    void u32(std::uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8) bytes_.push_back(static_cast<unsigned char>(v >> shift));
    }
    void string(std::string_view s) {
        u32(static_cast<std::uint32_t>(s.size()));
        bytes_.insert(bytes_.end(), s.begin(), s.end());
    }
    void string(const std::vector<unsigned char>& s) {
        u32(static_cast<std::uint32_t>(s.size()));
        bytes_.insert(bytes_.end(), s.begin(), s.end());
    }
    void raw(std::string_view s) { bytes_.insert(bytes_.end(), s.begin(), s.end()); }
    void byte(unsigned char b) { bytes_.push_back(b); }
    std::vector<unsigned char>& bytes() { return bytes_; }
    ~Wire() { OPENSSL_cleanse(bytes_.data(), bytes_.size()); }

private:
    std::vector<unsigned char> bytes_;
};

std::string base64(const std::vector<unsigned char>& data) {
    std::string out(4 * ((data.size() + 2) / 3) + 1, '\0');
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), data.data(),
                            static_cast<int>(data.size()));
    out.resize(static_cast<std::size_t>(n));
    return out;
}

struct PkeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};

struct SshKeyFree {
    void operator()(ssh_key k) const { ssh_key_free(k); }
};

std::string public_line_of(std::string_view type, std::string_view blob_base64) {
    return std::string(type) + " " + std::string(blob_base64) + " " + maintenance_key_comment;
}

}  // namespace

base::Result<MaintenanceKey, ErrorChain> generate_maintenance_key() {
    unsigned char seed[32];
    random_bytes(seed, sizeof seed);
    std::unique_ptr<EVP_PKEY, PkeyFree> pkey(
        EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, seed, sizeof seed));
    if (!pkey) {
        OPENSSL_cleanse(seed, sizeof seed);
        return base::Err{ErrorChain("Ed25519 key from seed failed").context("encode private key")};
    }
    std::vector<unsigned char> pub(32);
    std::size_t pub_len = pub.size();
    if (EVP_PKEY_get_raw_public_key(pkey.get(), pub.data(), &pub_len) != 1 || pub_len != 32) {
        OPENSSL_cleanse(seed, sizeof seed);
        return base::Err{ErrorChain("Ed25519 public key unavailable").context("encode public key")};
    }

    Wire blob;
    blob.string("ssh-ed25519");
    blob.string(pub);

    // The private section: two equal check words, the key, an empty comment, then padding to the
    // cipher block size (8 for "none") with the bytes 1, 2, 3, ...
    unsigned char check[4];
    random_bytes(check, sizeof check);
    std::uint32_t checkint = (std::uint32_t{check[0]} << 24) | (std::uint32_t{check[1]} << 16) |
                             (std::uint32_t{check[2]} << 8) | std::uint32_t{check[3]};
    Wire priv;
    priv.u32(checkint);
    priv.u32(checkint);
    priv.string("ssh-ed25519");
    priv.string(pub);
    std::vector<unsigned char> secret(seed, seed + 32);
    secret.insert(secret.end(), pub.begin(), pub.end());
    priv.string(secret);
    OPENSSL_cleanse(secret.data(), secret.size());
    OPENSSL_cleanse(seed, sizeof seed);
    priv.string("");
    for (unsigned char pad = 1; priv.bytes().size() % 8 != 0; ++pad) priv.byte(pad);

    Wire file;
    file.raw(std::string_view("openssh-key-v1\0", 15));
    file.string("none");
    file.string("none");
    file.string("");
    file.u32(1);
    file.string(blob.bytes());
    file.string(priv.bytes());

    std::string body = base64(file.bytes());
    std::string text = "-----BEGIN OPENSSH PRIVATE KEY-----\n";
    for (std::size_t i = 0; i < body.size(); i += 70) {
        text += body.substr(i, 70);
        text += '\n';
    }
    text += "-----END OPENSSH PRIVATE KEY-----\n";
    OPENSSL_cleanse(body.data(), body.size());

    return MaintenanceKey{std::move(text), public_line_of("ssh-ed25519", base64(blob.bytes()))};
}

base::Result<std::string, ErrorChain> load_maintenance_key(const std::string& private_openssh) {
    ssh_key raw = nullptr;
    if (ssh_pki_import_privkey_base64(private_openssh.c_str(), nullptr, nullptr, nullptr, &raw) != SSH_OK ||
        raw == nullptr) {
        return base::Err{
            ErrorChain("the text is no readable unencrypted private key").context("parse stored ssh key")};
    }
    std::unique_ptr<ssh_key_struct, SshKeyFree> key(raw);
    char* b64 = nullptr;
    if (ssh_pki_export_pubkey_base64(key.get(), &b64) != SSH_OK || b64 == nullptr) {
        return base::Err{ErrorChain("public key export failed").context("encode public key")};
    }
    std::string line = public_line_of(ssh_key_type_to_char(ssh_key_type(key.get())), b64);
    ssh_string_free_char(b64);
    return line;
}

}  // namespace zorvan::installer
