/*
 * Carries either a success value or an error as an ordinary return value. A function returns a
 * plain T or an Err, both of which convert implicitly, and the caller tests ok() before reading
 * the matching side. Because the types are nodiscard, compilers warn when a result is ignored.
 */
#pragma once
// A value or an error, for every operation that a user or a peer can make fail.
#include <cassert>
#include <type_traits>
#include <utility>
#include <optional>
#include <variant>

namespace zorvan::base {

template <class E>
struct Err {
    E error;
};
template <class E>
Err(E) -> Err<E>;

// Result<T, E>: holds either a T (success) or an E (failure). Result<void, E> holds no value.
template <class T, class E>
class [[nodiscard]] Result {
public:
    using value_type = T;
    using error_type = E;

    // The alternative is chosen by index, so T and E may be the same type.
    Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
    // E only has to be constructible from G: Err{"text"} holds a const char* and still fits a
    // Result whose error is std::string.
    template <class G, class = std::enable_if_t<std::is_constructible_v<E, G>>>
    Result(Err<G> e) : v_(std::in_place_index<1>, E(std::move(e.error))) {}

    static Result failure(E e) { return Result(Err<E>{std::move(e)}); }

    bool ok() const { return v_.index() == 0; }
    explicit operator bool() const { return ok(); }

    // With asserts compiled out, std::get still throws std::bad_variant_access on the wrong side.
    T& value() & { assert(ok()); return std::get<0>(v_); }
    const T& value() const& { assert(ok()); return std::get<0>(v_); }
    T&& value() && { assert(ok()); return std::get<0>(std::move(v_)); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T&& operator*() && { return std::move(*this).value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    E& error() & { assert(!ok()); return std::get<1>(v_); }
    const E& error() const& { assert(!ok()); return std::get<1>(v_); }
    E&& error() && { assert(!ok()); return std::get<1>(std::move(v_)); }

    template <class U>
    T value_or(U&& fallback) const& {
        return ok() ? value() : static_cast<T>(std::forward<U>(fallback));
    }

private:
    std::variant<T, E> v_;
};

template <class E>
class [[nodiscard]] Result<void, E> {
public:
    using value_type = void;
    using error_type = E;

    // No stored error means success, so "return {};" reports it.
    Result() = default;
    template <class G, class = std::enable_if_t<std::is_constructible_v<E, G>>>
    Result(Err<G> e) : err_(E(std::move(e.error))) {}

    static Result failure(E e) { return Result(Err<E>{std::move(e)}); }

    bool ok() const { return !err_.has_value(); }
    explicit operator bool() const { return ok(); }
    // Call only after ok() returned false; with asserts compiled out, nothing checks the empty
    // optional.
    E& error() & { assert(!ok()); return *err_; }
    const E& error() const& { assert(!ok()); return *err_; }
    E&& error() && { assert(!ok()); return std::move(*err_); }

private:
    std::optional<E> err_;
};

}  // namespace zorvan::base
