// The account commands of the strategy lab's favorites and of the shared strategy library.
#include <charconv>
#include <utility>

#include "app/cabinet_session.h"
#include "app/commands/account.h"
#include "app/error_reply.h"
#include "records/json/json.h"

namespace zorvan::app::commands {

namespace {

// Expects a failed result and consumes its error. It sits in the unnamed namespace, so a helper of
// the same name in another source file does not clash with it.
template <class T>
Answer reject(base::Result<T, ErrorChain>&& failed) {
    return Answer::reject(refusal_from_error(std::move(failed).error()));
}

// The common ending for calls whose success is a record to write. A call that may succeed without
// one, as in lab_report_get, or that answers null, as in lab_delete, unwraps its result itself.
template <class T>
Answer reply(base::Result<T, ErrorChain>&& done) {
    if (!done) return reject(std::move(done));
    return Answer::resolve_text(records::json::write_compact(*done));
}

// The page's list choice: "none" for the favorites in no list, a list id written as decimal
// text (an optional sign, nothing around it), and anything else, absent included, for all.
cabinet::LabListFilter list_filter(const std::optional<std::string>& list) {
    if (!list) return {cabinet::LabListFilter::All{}};
    if (*list == "none") return {cabinet::LabListFilter::Unlisted{}};
    // One sign at most: "+-12" is no number.
    std::string_view t = *list;
    // std::from_chars accepts a leading minus but no plus, so the plus is cut off here and the
    // minus stays in t: "+12" is parsed as "12", "-12" as it stands.
    bool plus = !t.empty() && t[0] == '+';
    if (plus) t.remove_prefix(1);
    // Used for the check only. A minus is skipped just when no plus came before it, so "+-12"
    // leaves "-12" here and fails the digit test below.
    std::string_view digits = !plus && !t.empty() && t[0] == '-' ? t.substr(1) : t;
    // The empty test catches "", "+" and "-", which have no digit at all.
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) {
        return {cabinet::LabListFilter::All{}};
    }
    std::int64_t id = 0;
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), id);
    // Digits alone can still overflow: 9223372036854775808 is one above the largest 64-bit id,
    // from_chars reports it as out of range, and the choice falls back to all favorites.
    if (ec != std::errc() || end != t.data() + t.size()) return {cabinet::LabListFilter::All{}};
    return {cabinet::LabListFilter::List{id}};
}

}  // namespace

boost::asio::awaitable<Answer> lab_list(Managed managed, LabListArgs args) {
    std::uint32_t page = args.page;
    cabinet::LabListFilter filter = list_filter(args.list);
    // The lambda holds its own copies of page and filter, and only the token is moved, so it can
    // be called again. The awaited result is a temporary that lives until reply has built the
    // answer.
    co_return reply(co_await with_session_token(managed.state->cabinet, [=](CabinetClient api, std::string token) {
        return api.list_favorites(std::move(token), page, filter);
    }));
}

boost::asio::awaitable<Answer> lab_set_list(Managed managed, LabSetListArgs args) {
    std::int64_t favorite_id = args.favorite_id;
    // An absent list id stays an empty optional all the way to the request; it is not turned into
    // 0.
    std::optional<std::int64_t> list_id = args.list_id;
    co_return reply(co_await with_session_token(managed.state->cabinet, [=](CabinetClient api, std::string token) {
        return api.set_favorite_list(std::move(token), favorite_id, list_id);
    }));
}

// The argument stays with the command; each attempt sends its own copy, so a repeat after a
// refused token sends the same body.
boost::asio::awaitable<Answer> lab_save(Managed managed, LabSaveArgs args) {
    co_return reply(co_await with_session_token(managed.state->cabinet, [&](CabinetClient api, std::string token) {
        return api.save_favorite(std::move(token), args.combo);
    }));
}

boost::asio::awaitable<Answer> lab_lookup(Managed managed, LabLookupArgs args) {
    // Capturing by reference is enough, since args stays in the coroutine frame until the await is
    // over.
    co_return reply(co_await with_session_token(managed.state->cabinet, [&](CabinetClient api, std::string token) {
        return api.lookup_favorite(std::move(token), args.identity);
    }));
}

boost::asio::awaitable<Answer> lab_report_get(Managed managed, FavoriteIdArgs args) {
    std::int64_t favorite_id = args.favorite_id;
    auto report = co_await with_session_token(managed.state->cabinet, [=](CabinetClient api, std::string token) {
        return api.favorite_report(std::move(token), favorite_id);
    });
    if (!report) co_return reject(std::move(report));
    // A favorite without a report is a success, not an error: the page gets null. The second
    // dereference below relies on this test.
    if (!*report) co_return Answer::resolve(nullptr);
    co_return Answer::resolve_text(records::json::write_compact(**report));
}

boost::asio::awaitable<Answer> lab_delete(Managed managed, FavoriteIdArgs args) {
    std::int64_t favorite_id = args.favorite_id;
    auto deleted = co_await with_session_token(managed.state->cabinet, [=](CabinetClient api, std::string token) {
        return api.delete_favorite(std::move(token), favorite_id);
    });
    if (!deleted) co_return reject(std::move(deleted));
    co_return Answer::resolve(nullptr);
}

boost::asio::awaitable<Answer> library_list(Managed managed, PageArgs args) {
    std::uint32_t page = args.page;
    co_return reply(co_await with_session_token(managed.state->cabinet, [=](CabinetClient api, std::string token) {
        return api.list_library(std::move(token), page);
    }));
}

boost::asio::awaitable<Answer> library_add(Managed managed, FavoriteIdArgs args) {
    std::int64_t favorite_id = args.favorite_id;
    co_return reply(co_await with_session_token(managed.state->cabinet, [=](CabinetClient api, std::string token) {
        return api.add_to_library(std::move(token), favorite_id);
    }));
}

}  // namespace zorvan::app::commands
