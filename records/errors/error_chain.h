#pragma once
// An error chain: the failure of one operation as an outermost error and, one after the other,
// the errors that caused it, down to the innermost. Context texts added on the way are links of
// their own. Every link has a display text and keeps its typed value, so that the classification
// of error replies can recognise it by type.
//
//   ErrorChain e(Refusal(ErrorCode::CoinNotFound, "..."));    // innermost first
//   e = std::move(e).context("остановка монеты");              // outer context text
//   if (const Refusal* r = e.find<Refusal>()) ...
//   e.joined(": ")                                            // outermost first
#include <concepts>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace zorvan::records {

// An error type that can stand in a chain: it has a display text, as a member display() or as a
// function error_display(const E&) in its own namespace (declared before the chain is built).
template <class E>
concept ChainError = requires(const E& e) {
    { e.display() } -> std::convertible_to<std::string>;
} || requires(const E& e) {
    { error_display(e) } -> std::convertible_to<std::string>;
};

template <ChainError E>
std::string display_text(const E& e) {
    if constexpr (requires { e.display(); }) return e.display();
    else return error_display(e);
}

namespace detail {
template <class E>
inline constexpr char chain_tag = 0;
}  // namespace detail

class ErrorLink {
public:
    template <ChainError E>
    static ErrorLink of(E e) {
        ErrorLink l;
        l.text_ = display_text(e);
        l.tag_ = &detail::chain_tag<std::decay_t<E>>;
        l.payload_ = std::make_shared<const std::decay_t<E>>(std::move(e));
        return l;
    }
    // A plain text (a context sentence, or an error known only by its text).
    static ErrorLink text(std::string t) {
        ErrorLink l;
        l.text_ = std::move(t);
        return l;
    }

    const std::string& display() const { return text_; }
    bool is_text() const { return tag_ == nullptr; }
    template <class E>
    const E* as() const {
        return tag_ == &detail::chain_tag<E> ? static_cast<const E*>(payload_.get()) : nullptr;
    }

private:
    std::string text_;
    const void* tag_ = nullptr;
    std::shared_ptr<const void> payload_;
};

class ErrorChain {
public:
    ErrorChain() = default;
    explicit ErrorChain(std::string text) { links_.push_back(ErrorLink::text(std::move(text))); }
    explicit ErrorChain(const char* text) : ErrorChain(std::string(text)) {}
    template <ChainError E>
    explicit ErrorChain(E e) {
        links_.push_back(ErrorLink::of(std::move(e)));
    }

    // Adds an outer link: a context text, or a typed error caused by the chain so far.
    ErrorChain& context(std::string text) & {
        links_.insert(links_.begin(), ErrorLink::text(std::move(text)));
        return *this;
    }
    ErrorChain&& context(std::string text) && { return std::move(context(std::move(text))); }
    template <ChainError E>
    ErrorChain& wrap(E outer) & {
        links_.insert(links_.begin(), ErrorLink::of(std::move(outer)));
        return *this;
    }
    template <ChainError E>
    ErrorChain&& wrap(E outer) && {
        return std::move(wrap(std::move(outer)));
    }
    // Adds an inner link: the cause of the innermost error so far.
    ErrorChain& caused_by(std::string text) & {
        links_.push_back(ErrorLink::text(std::move(text)));
        return *this;
    }
    ErrorChain&& caused_by(std::string text) && { return std::move(caused_by(std::move(text))); }
    template <ChainError E>
    ErrorChain& caused_by(E inner) & {
        links_.push_back(ErrorLink::of(std::move(inner)));
        return *this;
    }
    template <ChainError E>
    ErrorChain&& caused_by(E inner) && {
        return std::move(caused_by(std::move(inner)));
    }

    // Outermost first.
    const std::vector<ErrorLink>& links() const { return links_; }
    bool empty() const { return links_.empty(); }
    // The display text of the outermost link.
    std::string display() const { return links_.empty() ? std::string() : links_.front().display(); }
    // The display texts of all links, outermost first, joined by sep (": " or " — ").
    std::string joined(std::string_view sep) const {
        std::string out;
        for (std::size_t i = 0; i < links_.size(); ++i) {
            if (i) out += sep;
            out += links_[i].display();
        }
        return out;
    }
    // The first link (outermost first) of type E.
    template <class E>
    const E* find() const {
        for (const auto& l : links_)
            if (const E* e = l.as<E>()) return e;
        return nullptr;
    }

private:
    std::vector<ErrorLink> links_;
};

}  // namespace zorvan::records
