#pragma once
// Building table entries from bodies, for the files that hold an area's part of the command
// table. Include it only there: it instantiates the argument readers.
//
//   constexpr Command trading[] = {
//       command<daemon_coins>("daemon_coins"),
//       pending<DaemonArchiveArgs>("daemon_archive"),     // body not in this build yet
//       command<sweep_combinations>("sweep_combinations", Needs::nothing),
//   };
//   std::span<const Command> trading_commands() { return trading; }

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "app/commands/command.h"
#include "base/result.h"
#include "records/json/json.h"

namespace zorvan::app::commands {

namespace detail {

[[nodiscard]] std::string invalid_args(std::string_view key, std::string_view command, std::string_view reason);
[[nodiscard]] std::string bytes_payload(std::string_view key, std::string_view command);
[[nodiscard]] std::string missing_key(std::string_view key, std::string_view command);
// The value under `key`, or nullptr (also when `object` is not an object).
const nlohmann::json* member(const nlohmann::json& object, std::string_view key);

template <class T>
inline constexpr bool is_vector = false;
template <class T, class A>
inline constexpr bool is_vector<std::vector<T, A>> = true;

template <class M>
std::string ts_type() {
    using records::json::is_optional_v;
    if constexpr (is_optional_v<M>) {
        return ts_type<typename M::value_type>();
    } else if constexpr (std::is_same_v<M, std::string> || std::is_same_v<M, records::SecretText>) {
        return "string";
    } else if constexpr (std::is_same_v<M, bool>) {
        return "boolean";
    } else if constexpr (std::is_arithmetic_v<M>) {
        return "number";
    } else if constexpr (records::json::NamedEnum<M>) {
        std::string out;
        for (std::string_view name : enum_names(M{})) {
            if (!out.empty()) out += " | ";
            out += "'";
            out += name;
            out += "'";
        }
        return out;
    } else if constexpr (is_vector<M>) {
        return "Array<" + ts_type<typename M::value_type>() + ">";
    } else if constexpr (records::json::Record<M>) {
        // Records keep their own name; the page's view of them is declared beside the table.
        return std::string(M::json_name);
    } else {
        return "unknown";
    }
}

template <class A>
struct ArgTable {
    static constexpr auto table = A::json_fields();
    static constexpr std::size_t N = std::tuple_size_v<decltype(table)>;
    static constexpr std::array<ArgSpec, N> specs = std::apply(
        [](const auto&... f) {
            return std::array<ArgSpec, N>{ArgSpec{
                f.key, records::json::is_optional_v<typename std::remove_cvref_t<decltype(f)>::member_type>,
                &ts_type<typename std::remove_cvref_t<decltype(f)>::member_type>}...};
        },
        table);
};

// One field: absent (or null, for a required one that is not any JSON value) and values of the
// wrong type fail with the reader's text; the first failure ends the reading.
template <class A, class F>
bool read_field(const F& f, A& out, std::string_view command, const nlohmann::json& object, bool raw_bytes,
                std::string& failure) {
    using M = typename F::member_type;
    using C = typename F::codec;
    static_assert(!std::is_same_v<typename F::default_type, records::json::detail::FlattenTag>,
                  "command arguments are plain fields");
    if (raw_bytes) {
        failure = bytes_payload(f.key, command);
        return false;
    }
    const nlohmann::json* value = member(object, f.key);
    if (value == nullptr) {
        if constexpr (records::json::is_optional_v<M>) {
            (out.*(f.member)).reset();
            return true;
        } else if constexpr (!std::is_same_v<typename F::default_type, records::json::detail::NoDefault>) {
            records::json::detail::set_default(f, out.*(f.member));
            return true;
        } else {
            failure = missing_key(f.key, command);
            return false;
        }
    }
    try {
        // The same bound as for text: at most 127 arrays and objects open at once.
        if (records::json::nested_deeper_than(*value, 127)) records::json::tree_fail("recursion limit exceeded");
        C::template read_tree<records::json::ValueTree>(*value, out.*(f.member));
    } catch (records::json::ReadFailure& e) {
        failure = invalid_args(f.key, command, e.error().message);
        return false;
    }
    return true;
}

}  // namespace detail

// The arguments record A read from the call's arguments object, or the plain rejection text
// ("invalid args `key` for command `name`: ..."). Keys the record does not name are ignored.
template <class A>
base::Result<A, std::string> read_command_args(std::string_view command, const nlohmann::json& object,
                                               bool raw_bytes) {
    A out{};
    std::string failure;
    bool ok = std::apply(
        [&](const auto&... f) { return (detail::read_field(f, out, command, object, raw_bytes, failure) && ...); },
        A::json_fields());
    if (!ok) return base::Err{std::move(failure)};
    return out;
}

namespace detail {

template <class F>
struct BodyTraits;
template <class A>
struct BodyTraits<Answer (*)(Managed&, const A&)> {
    using Args = A;
    static constexpr bool sync = true;
};
template <class A>
struct BodyTraits<boost::asio::awaitable<Answer> (*)(Managed, A)> {
    using Args = A;
    static constexpr bool sync = false;
};

template <auto Body>
struct Entry {
    using Traits = BodyTraits<decltype(Body)>;
    using A = typename Traits::Args;

    static Answer run_sync(const Command& command, Managed& managed, const nlohmann::json& object, bool raw_bytes) {
        auto args = read_command_args<A>(command.name, object, raw_bytes);
        if (!args) return Answer::reject(std::move(args).error());
        return Body(managed, *args);
    }
    // A plain function, not a task of its own: the body's task takes the arguments with it.
    static TaskStart start(const Command& command, Managed&& managed, const nlohmann::json& object, bool raw_bytes) {
        auto args = read_command_args<A>(command.name, object, raw_bytes);
        if (!args) return TaskStart{std::nullopt, Answer::reject(std::move(args).error())};
        return TaskStart{Body(std::move(managed), std::move(*args)), Answer{}};
    }
};

// The one task every asynchronous entry runs: the entry's start, then its body to the end.
boost::asio::awaitable<Answer> run_task(const Command& command, Managed managed, nlohmann::json object,
                                        bool raw_bytes);

// The answer of a command whose body is not part of this build yet.
Answer not_in_this_build(std::string_view name);

template <class A>
TaskStart start_pending(const Command& command, Managed&&, const nlohmann::json& object, bool raw_bytes) {
    auto args = read_command_args<A>(command.name, object, raw_bytes);
    if (!args) return TaskStart{std::nullopt, Answer::reject(std::move(args).error())};
    return TaskStart{std::nullopt, not_in_this_build(command.name)};
}

}  // namespace detail

// The entry of a body: a synchronous one (Answer (Managed&, const Args&)) answers on the
// calling thread, an asynchronous one (awaitable<Answer> (Managed, Args)) runs as a task. A
// synchronous body may answer Answer::answer_later(); `Later`, a task of the same arguments,
// then answers instead.
template <auto Body, auto Later = nullptr>
constexpr Command command(std::string_view name, Needs needs = Needs::state) {
    using E = detail::Entry<Body>;
    using A = typename E::A;
    Command c{name, E::Traits::sync, needs == Needs::state, detail::ArgTable<A>::specs, nullptr, nullptr, nullptr};
    if constexpr (E::Traits::sync) {
        c.sync_run = &E::run_sync;
        if constexpr (!std::is_null_pointer_v<decltype(Later)>) {
            static_assert(std::is_same_v<typename detail::Entry<Later>::A, A> && !detail::Entry<Later>::Traits::sync);
            c.async_run = &detail::run_task;
            c.async_start = &detail::Entry<Later>::start;
        }
    } else {
        c.async_run = &detail::run_task;
        c.async_start = &E::start;
    }
    return c;
}

// A task whose body belongs to later work: its arguments A are read as declared, then it
// answers that the command is not available in this build.
template <class A>
constexpr Command pending(std::string_view name, Needs needs = Needs::state) {
    return Command{name, false, needs == Needs::state, detail::ArgTable<A>::specs, nullptr, &detail::run_task,
                   &detail::start_pending<A>};
}

}  // namespace zorvan::app::commands
