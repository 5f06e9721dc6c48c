// A stand-in for the trading daemon program, for the installer's tests: a Linux executable above
// the installer's size floor that does what the server scripts rely on.
//   --version            prints the version
//   --init               sets up an identity in $ZIVUZAV_DATA_DIR/identity (certificate key and
//                        access token, kept when present) and prints the identity report; the
//                        token only when it was made now
//   --rotate-token       the same with a new token, always printed
//   (no flag)            serves HTTPS on $ZIVUZAV_BIND and answers "ok" at /healthz
// ZIVUZAV_STAND_IN_VERSION overrides the version (default 1.6.1).

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/sha.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#ifdef ZORVAN_STATEFUL_SERVE
#include "tests/support/stand_ins/daemon_serve.h"
#endif

namespace {

// Keeps the file above the installer's floor for a daemon program (1,000,000 bytes).
extern "C" {
// The nonzero first element keeps the array out of zero-initialised storage, which would take no
// room in the file. The attribute stops the compiler from dropping it.
__attribute__((used)) volatile const unsigned char size_padding[1200000] = {1};
}

// The variable is read at each call. Set but empty, it gives an empty version, since only an unset
// variable selects the default.
std::string version() {
    const char* v = std::getenv("ZIVUZAV_STAND_IN_VERSION");
    return v ? v : "1.6.1";
}

std::string data_dir() {
    const char* d = std::getenv("ZIVUZAV_DATA_DIR");
    return d ? d : "/var/lib/vokla-zorvan";
}

// A file that is missing or cannot be opened reads as an empty string. identity() relies on this
// to tell a first run from a later one.
std::string read_file(const std::string& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Writes two lowercase digits per byte, high half first, so 0x0a becomes "0a" and a 32-byte token
// becomes 64 characters.
std::string hex(const unsigned char* b, std::size_t n) {
    static const char* d = "0123456789abcdef";
    std::string s;
    for (std::size_t i = 0; i < n; ++i) {
        s += d[b[i] >> 4];
        s += d[b[i] & 15];
    }
    return s;
}

// Writes a new P-256 key and a self-signed certificate for it into dir, which must exist already.
// identity() calls this only when there is no certificate, because a new key would change the pin.
void make_cert(const std::string& dir) {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* x = X509_new();
    ASN1_INTEGER_set(X509_get_serialNumber(x), 1);
    X509_gmtime_adj(X509_getm_notBefore(x), 0);
    X509_gmtime_adj(X509_getm_notAfter(x), 3600L * 24 * 365);
    X509_set_pubkey(x, key);
    X509_NAME* name = X509_get_subject_name(x);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("zivuzav"), -1, -1, 0);
    // Issuer and subject are the same name, as a self-signed certificate needs.
    X509_set_issuer_name(x, name);
    // The signature covers the fields set above, so signing has to come after the last of them.
    X509_sign(x, key, EVP_sha256());
    FILE* f = std::fopen((dir + "/key.pem").c_str(), "w");
    PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr);
    std::fclose(f);
    f = std::fopen((dir + "/cert.pem").c_str(), "w");
    PEM_write_X509(f, x);
    std::fclose(f);
    X509_free(x);
    EVP_PKEY_free(key);
}

// Hashes the DER form of the public key info and not the whole certificate, so the pin depends on
// the key alone: a new certificate for the same key would keep it.
std::string spki_pin(const std::string& dir) {
    FILE* f = std::fopen((dir + "/cert.pem").c_str(), "r");
    X509* x = PEM_read_X509(f, nullptr, nullptr, nullptr);
    std::fclose(f);
    unsigned char* der = nullptr;
    // With a null output pointer OpenSSL allocates the buffer itself, which is why it is released
    // with OPENSSL_free below.
    int len = i2d_X509_PUBKEY(X509_get_X509_PUBKEY(x), &der);
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(der, static_cast<std::size_t>(len), digest);
    OPENSSL_free(der);
    X509_free(x);
    return hex(digest, sizeof digest);
}

// Creates what is absent, keeps the rest, then prints the report. Rotation replaces the token
// only, so the pin stays the same across it.
int identity(bool rotate) {
    std::string dir = data_dir() + "/identity";
    // With -p an existing directory counts as success, so repeated runs pass this step.
    if (std::system(("mkdir -p '" + dir + "'").c_str()) != 0) return 1;
    if (read_file(dir + "/cert.pem").empty()) make_cert(dir);
    std::string token = read_file(dir + "/token");
    bool fresh = rotate || token.empty();
    if (fresh) {
        unsigned char b[32];
        RAND_bytes(b, sizeof b);
        token = hex(b, sizeof b);
        // The temporary stream truncates the old token and closes at the end of the statement, so
        // the file is written before the token is printed.
        std::ofstream(dir + "/token") << token;
    }
    std::printf("ZIVUZAV_SPKI_SHA256=%s\nZIVUZAV_VERSION=%s\n", spki_pin(dir).c_str(), version().c_str());
    if (fresh) std::printf("ZIVUZAV_PAIRING_TOKEN=%s\n", token.c_str());
    return 0;
}

// Needs the identity files that --init writes and does not create them. Without the compile-time
// switch it answers one connection at a time and one request per connection.
int serve() {
    const char* bind_to = std::getenv("ZIVUZAV_BIND");
    std::string b = bind_to ? bind_to : "0.0.0.0:8443";
    int port = std::atoi(b.substr(b.rfind(':') + 1).c_str());
    std::string dir = data_dir() + "/identity";
#ifdef ZORVAN_STATEFUL_SERVE
    // The whole daemon API and its event stream, for clicking through the client.
    return zorvan::test::serve_stateful_daemon(dir, b, data_dir() + "/stand-in-requests.jsonl");
#endif
    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    if (SSL_CTX_use_certificate_file(ctx, (dir + "/cert.pem").c_str(), SSL_FILETYPE_PEM) != 1 ||
        SSL_CTX_use_PrivateKey_file(ctx, (dir + "/key.pem").c_str(), SSL_FILETYPE_PEM) != 1) {
        std::fprintf(stderr, "no identity in %s\n", dir.c_str());
        return 1;
    }
    int l = ::socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    ::setsockopt(l, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    if (::bind(l, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(l, 16) != 0) {
        std::perror("listen");
        return 1;
    }
    while (true) {
        int c = ::accept(l, nullptr, nullptr);
        if (c < 0) continue;
        SSL* ssl = SSL_new(ctx);
        SSL_set_fd(ssl, c);
        if (SSL_accept(ssl) == 1) {
            char buf[4096];
            int n = SSL_read(ssl, buf, sizeof buf - 1);
            std::string req = n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : "";
            // The space after the path makes the match exact, so "/healthz?x=1" gets the 404.
            std::string body = req.rfind("GET /healthz ", 0) == 0 ? "ok" : "not found";
            std::string reply = std::string("HTTP/1.1 ") + (body == "ok" ? "200 OK" : "404 Not Found") +
                                "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
            SSL_write(ssl, reply.data(), static_cast<int>(reply.size()));
            SSL_shutdown(ssl);
        }
        SSL_free(ssl);
        ::close(c);
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::string flag = argc > 1 ? argv[1] : "";
    if (flag == "--version") {
        std::printf("%s\n", version().c_str());
        // Reading the padding at run time gives the array a real use. Its first element is 1, so
        // the exit status is 0.
        return size_padding[0] == 1 ? 0 : 2;
    }
    if (flag == "--init") return identity(false);
    if (flag == "--rotate-token") return identity(true);
    // An unknown flag exits with 2 and does not fall through to serving.
    if (!flag.empty()) return 2;
    return serve();
}
