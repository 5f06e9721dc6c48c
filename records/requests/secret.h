#pragma once
// A secret text (an API secret, a private key, a password): it has no stream or format output,
// so it cannot reach a log line or a debug print by accident; the one way to the bytes is
// expose(), at the place that sends them. Its storage is wiped when it goes away.
#include <string>
#include <string_view>
#include <vector>

namespace zorvan::records {

class SecretText {
public:
    SecretText() = default;
    explicit SecretText(std::string v) : v_(std::move(v)) {}
    SecretText(const SecretText&) = default;
    SecretText(SecretText&& o) noexcept : v_(std::move(o.v_)) { o.wipe(); }
    SecretText& operator=(const SecretText& o) {
        if (this != &o) {
            wipe();
            v_ = o.v_;
        }
        return *this;
    }
    SecretText& operator=(SecretText&& o) noexcept {
        if (this != &o) {
            wipe();
            v_ = std::move(o.v_);
            o.wipe();
        }
        return *this;
    }
    ~SecretText() { wipe(); }

    const std::string& expose() const { return v_; }
    bool empty() const { return v_.empty(); }
    bool operator==(const SecretText&) const = default;

private:
    void wipe() noexcept {
        volatile char* p = v_.data();
        for (std::size_t i = 0; i < v_.size(); ++i) p[i] = 0;
        v_.clear();
    }
    std::string v_;
};

// Streaming a secret is a compile error rather than a leak.
template <class Os>
Os& operator<<(Os&, const SecretText&) = delete;

// A reading error's text with every secret that occurs in it as a quoted value (between double
// quotes or backquotes, raw or JSON-escaped) replaced by "***".
std::string redact_secrets(std::string text, const std::vector<std::string_view>& secrets);

}  // namespace zorvan::records
