#pragma once
// Internally tagged unions: the variant is named by a tag key that stands among the variant's own
// members ({"state":"done", ...}). Declare:
//
//   struct Gone {};                                  // a unit variant
//   struct Failed {                                  // a variant with fields of its own
//       std::string error;
//       static constexpr std::string_view json_name = "ReportStatus::Failed";
//       static constexpr bool json_struct_variant = true;
//       static constexpr auto json_fields() { ... }
//   };
//   struct ReportStatus {
//       using Variant = std::variant<Running, Done, Failed, Cancelled, Gone>;
//       Variant v;
//       static constexpr std::string_view json_name = "ReportStatus";
//       static constexpr std::string_view json_tag = "state";
//       static constexpr std::array<std::string_view, 5> json_variants = {
//           "running", "done", "failed", "cancelled", "gone"};
//   };
//
// An alternative may also be a record of its own (its keys sit beside the tag) or another tagged
// union (both tags in one flat object). Reading collects the members beside the tag as buffered
// content and reads the variant from it; failures inside the variant carry no position.
#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "records/json/enum.h"
#include "records/json/record.h"

namespace zorvan::records::json {

template <class U>
concept TaggedUnion = requires(U u) {
    typename U::Variant;
    u.v;
    { U::json_name } -> std::convertible_to<std::string_view>;
    { U::json_tag } -> std::convertible_to<std::string_view>;
    U::json_variants;
};

template <TaggedUnion U>
struct UnionTable {
    using V = typename U::Variant;
    static constexpr std::size_t N = std::variant_size_v<V>;
    static_assert(U::json_variants.size() == N, "one JSON name per alternative");

    static std::string expecting() { return "internally tagged enum " + std::string(U::json_name); }
    static std::string tag_text() { return "`" + std::string(U::json_tag) + "`"; }

    static int match(std::string_view s) {
        for (std::size_t i = 0; i < N; ++i)
            if (U::json_variants[i] == s) return static_cast<int>(i);
        return -1;
    }
    static std::string unknown_text(std::string_view s) {
        return "unknown variant `" + std::string(s) + "`, expected " +
               names_list(U::json_variants.data(), N);
    }

    // The tag read from text: a string naming a variant.
    static std::size_t tag_from_text(TextReader& r) {
        int c = r.peek();
        if (c != '"') {
            if (c < 0) r.fail_eof_value();
            r.invalid_type("variant identifier");
        }
        std::string_view s = r.read_string();
        int i = match(s);
        if (i < 0) r.fail_here(unknown_text(s));
        return static_cast<std::size_t>(i);
    }
    // The tag from a parsed value (a string) or from buffered content (also a position).
    template <class Tree>
    static std::size_t tag_from_tree(const typename Tree::Node& n) {
        if (Tree::kind(n) == NodeKind::String) {
            std::string_view s = Tree::get_string(n);
            int i = match(s);
            if (i < 0) tree_fail(unknown_text(s));
            return static_cast<std::size_t>(i);
        }
        if (Tree::buffered && Tree::kind(n) == NodeKind::U64) {
            std::uint64_t i = Tree::get_u64(n);
            if (i >= N) {
                tree_fail("invalid value: integer `" + std::to_string(i) +
                          "`, expected variant index 0 <= i < " + std::to_string(N));
            }
            return static_cast<std::size_t>(i);
        }
        tree_invalid_type<Tree>(n, "variant identifier");
    }

    template <std::size_t I>
    static void read_variant(const Content& rest, U& out) {
        using A = std::variant_alternative_t<I, V>;
        A& a = out.v.template emplace<I>();
        if constexpr (Record<A> || TaggedUnion<A>) {
            Codec<A>::template read_tree<ContentTree>(rest, a);
        } else {
            static_assert(std::is_empty_v<A>, "a unit variant is an empty struct");
            if (rest.kind() == Content::Array && ContentTree::size(rest) > 0) {
                tree_fail("invalid length " + std::to_string(ContentTree::size(rest)) +
                          ", expected 0 elements in sequence");
            }
        }
    }
    template <std::size_t... I>
    static constexpr auto variant_readers(std::index_sequence<I...>) {
        return std::array<void (*)(const Content&, U&), N>{&read_variant<I>...};
    }
    static void read_variant_at(std::size_t i, const Content& rest, U& out) {
        static constexpr auto readers = variant_readers(std::make_index_sequence<N>{});
        readers[i](rest, out);
    }

    [[noreturn]] static void missing_tag(TextReader* r) {
        std::string m = "missing field " + tag_text();
        if (r) r->fail_here(std::move(m));
        tree_fail(std::move(m));
    }

    // The quick road for the usual object whose tag stands first: the variant's members are
    // read straight from the text, nothing buffered. It is taken only where it gives what the
    // general road gives; on anything else (a tag elsewhere, a variant that is itself a union,
    // any failure at all) the text is read again the general way, which also gives failures
    // their usual form and order.
    template <std::size_t I>
    static bool read_members_after_tag(TextReader& r, U& out) {
        using A = std::variant_alternative_t<I, V>;
        if constexpr (TaggedUnion<A>) {
            return false;
        } else if constexpr (Record<A>) {
            if constexpr (RecordTable<A>::has_flatten) {
                return false;
            } else {
                A& a = out.v.template emplace<I>();
                RecordTable<A>::read_members_text(r, a, false, U::json_tag);
                return true;
            }
        } else {
            out.v.template emplace<I>();
            bool first = false;
            std::string_view key;
            while (r.next_key(first, key)) {
                if (key == U::json_tag) r.fail_here("duplicate field " + tag_text());
                r.colon();
                r.skip_value();
            }
            r.close_object();
            return true;
        }
    }
    template <std::size_t... I>
    static constexpr auto quick_readers(std::index_sequence<I...>) {
        return std::array<bool (*)(TextReader&, U&), N>{&read_members_after_tag<I>...};
    }
    static bool read_tag_first(TextReader& r, U& out) {
        static constexpr auto readers = quick_readers(std::make_index_sequence<N>{});
        return r.attempt_bounded([&] {
            r.begin_object();
            bool first = true;
            std::string_view key;
            if (!r.next_key(first, key) || key != U::json_tag) return false;
            r.colon();
            return readers[tag_from_text(r)](r, out);
        });
    }

    static void read(TextReader& r, U& out) {
        int c = r.peek();
        if (c == '{') {
            const TextReader::Mark start = r.mark();
            if (read_tag_first(r, out)) return;
            r.reset(start);
            r.begin_object();
            ContentEntries rest;
            int tag = -1;
            bool first = true;
            std::string_view key;
            while (r.next_key(first, key)) {
                if (key == U::json_tag) {
                    if (tag >= 0) r.fail_here("duplicate field " + tag_text());
                    r.colon();
                    tag = static_cast<int>(tag_from_text(r));
                    continue;
                }
                std::string k(key);
                r.colon();
                rest.emplace_back(std::move(k), read_content(r));
            }
            r.close_object();
            if (tag < 0) missing_tag(&r);
            Content content;
            content.v = std::move(rest);
            read_variant_at(static_cast<std::size_t>(tag), content, out);
            return;
        }
        if (c == '[') {
            r.begin_array();
            bool first = true;
            if (!r.next_element(first)) {
                r.close_array();
                missing_tag(&r);
            }
            std::size_t tag = tag_from_text(r);
            ContentArray rest;
            while (r.next_element(first)) rest.push_back(read_content(r));
            r.close_array();
            Content content;
            content.v = std::move(rest);
            read_variant_at(tag, content, out);
            return;
        }
        if (c < 0) r.fail_eof_value();
        r.invalid_type(expecting());
    }

    template <class Tree>
    static Content to_content(const typename Tree::Node& n) {
        if constexpr (Tree::buffered) return n;
        else return content_from_value(n);
    }

    template <class Tree>
    static void read_tree(const typename Tree::Node& n, U& out) {
        switch (Tree::kind(n)) {
            case NodeKind::Object: {
                ContentEntries rest;
                int tag = -1;
                Tree::for_each_entry(n, [&](std::string_view k, const auto& v) {
                    if (k == U::json_tag) {
                        if (tag >= 0) tree_fail("duplicate field " + tag_text());
                        tag = static_cast<int>(tag_from_tree<Tree>(v));
                        return;
                    }
                    rest.emplace_back(std::string(k), to_content<Tree>(v));
                });
                if (tag < 0) missing_tag(nullptr);
                Content content;
                content.v = std::move(rest);
                read_variant_at(static_cast<std::size_t>(tag), content, out);
                return;
            }
            case NodeKind::Array: {
                std::size_t len = Tree::size(n);
                if (len == 0) missing_tag(nullptr);
                std::size_t tag = tag_from_tree<Tree>(Tree::element(n, 0));
                ContentArray rest;
                for (std::size_t i = 1; i < len; ++i)
                    rest.push_back(to_content<Tree>(Tree::element(n, i)));
                Content content;
                content.v = std::move(rest);
                read_variant_at(tag, content, out);
                return;
            }
            default: tree_invalid_type<Tree>(n, expecting());
        }
    }

    // The tag member, then the variant's members (without braces).
    static void write_members(Writer& w, const U& u) {
        w.key(U::json_tag);
        w.string(U::json_variants[u.v.index()]);
        std::visit(
            [&](const auto& a) {
                using A = std::remove_cvref_t<decltype(a)>;
                if constexpr (TaggedUnion<A>) UnionTable<A>::write_members(w, a);
                else if constexpr (Record<A>) RecordTable<A>::write_members(w, a);
            },
            u.v);
    }
};

template <TaggedUnion U>
struct Codec<U> {
    static void read(TextReader& r, U& out) { UnionTable<U>::read(r, out); }
    template <class Tree>
    static void read_tree(const typename Tree::Node& n, U& out) {
        UnionTable<U>::template read_tree<Tree>(n, out);
    }
    static void write(Writer& w, const U& u) {
        w.begin_object();
        UnionTable<U>::write_members(w, u);
        w.end_object();
    }
    static void write_members(Writer& w, const U& u) { UnionTable<U>::write_members(w, u); }
};

}  // namespace zorvan::records::json
