/*
 * Turns replies of the account service from JSON text into records and back. A caller names the
 * record type in account_reply_from_text, which passes the body to the JSON reader and returns the
 * record or a read error; write_account_reply does the reverse in compact form. Each record's
 * json_fields ties JSON names to members. Some figures, ids and times go through two lenient
 * codecs, which reduce a number or a text to an optional value by helpers that keep no state. The
 * template bodies live here, so other sources can link only the types instantiated near the end.
 */
#include "records/views/account.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "base/utf8.h"
#include "records/json/codec_define.h"

namespace zorvan::records {

namespace {

// A plain range test depends on no locale and is defined for a negative char, which std::isdigit
// is not.
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Folds only the ASCII letters of text, so lower must already be in lower case: "NaN" matches
// "nan", but a capital letter in lower could never match.
bool equals_folded(std::string_view text, std::string_view lower) {
    // Equal sizes also keep lower[i] within bounds in the loop.
    if (text.size() != lower.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != lower[i]) return false;
    }
    return true;
}

// A float written as text: digits with an optional fraction and exponent (at least one digit in
// the mantissa), or the words for infinity and not-a-number; the sign is already taken off.
std::optional<double> unsigned_float_text(std::string_view t) {
    // The words are settled before the scan, which demands a digit and would refuse them.
    if (equals_folded(t, "inf") || equals_folded(t, "infinity")) return std::numeric_limits<double>::infinity();
    if (equals_folded(t, "nan")) return std::numeric_limits<double>::quiet_NaN();
    std::size_t i = 0;
    int digits = 0;
    // The decimal place of the first nonzero digit, for a value too small or too large for a double.
    long long first_place = 0;
    bool nonzero = false;
    // In the whole part first_place ends as the number of digits counted from the first nonzero
    // one: "0120" gives 3, as 120 is 0.12 times 10 to the 3rd. Leading zeros add to digits but not
    // to first_place.
    while (i < t.size() && is_digit(t[i])) {
        if (!nonzero && t[i] != '0') nonzero = true, first_place = 0;
        if (nonzero) ++first_place;
        ++digits, ++i;
    }
    if (i < t.size() && t[i] == '.') {
        ++i;
        long long place = 0;
        while (i < t.size() && is_digit(t[i])) {
            --place;
            // In "0.001" place has reached -3 at the 1, so first_place becomes -2, as 0.001 is 0.1
            // times 10 to the -2nd. If the whole part already had a nonzero digit, its count
            // stands: "12.5" keeps 2.
            if (!nonzero && t[i] != '0') nonzero = true, first_place = place + 1;
            ++digits, ++i;
        }
    }
    // Refuses an empty text, "." and "e5". It also refuses a second sign: the caller takes off
    // one, and in "-5" the scan stops at the minus with no digit seen, although from_chars would
    // accept it.
    if (digits == 0) return std::nullopt;
    long long exponent = 0;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        bool negative = false;
        // The index moves past the sign in the same expression that tests it, so a plus is skipped
        // as well and leaves negative false.
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
        // "1e" and "1e+" end before any exponent digit and are no number.
        if (i == t.size()) return std::nullopt;
        while (i < t.size() && is_digit(t[i])) {
            // Digits past this bound are still consumed but no longer added. The largest value
            // reached is 9,999,999,999, so a very long exponent can't overflow the sum used below.
            if (exponent < 1'000'000'000) exponent = exponent * 10 + (t[i] - '0');
            ++i;
        }
        if (negative) exponent = -exponent;
    }
    // The scan must have used the whole text, so "1.5x" or "1 000" is none and not the number at
    // its start.
    if (i != t.size()) return std::nullopt;
    double value = 0;
    // from_chars depends on no locale, so the decimal mark is a point on every machine.
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value, std::chars_format::general);
    // The same error code stands for too large and too small, so the decimal place of the first
    // nonzero digit decides. "1e400" gives 1 + 400 = 401 and becomes infinity; "0.001e-400" gives
    // -2 - 400 = -402 and becomes zero.
    if (ec == std::errc::result_out_of_range) {
        // Past the range of a double: what correct rounding gives, infinity or zero.
        return first_place + exponent > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    }
    if (ec != std::errc() || end != t.data() + t.size()) return std::nullopt;
    return value;
}

// Figures of the account service's records may come as numbers or as text; what reads as
// neither is no figure, never a failed reply.
struct LenientF64 {
    // The value is first read as general JSON, so one of another kind, such as true or [1], still
    // reaches lenient_opt_f64 and ends as none.
    static void read(json::TextReader& r, std::optional<double>& out) { out = lenient_opt_f64(json::read_json_value(r)); }
    template <class Tree>
    static void read_tree(const typename Tree::Node& n, std::optional<double>& out) {
        // The node is converted to the same JSON type, so the text and tree routes share one set
        // of rules.
        out = lenient_opt_f64(Tree::to_json(n));
    }
    // Only the double is kept, so writing can't tell whether the figure arrived as a number or as
    // text.
    static void write(json::Writer& w, const std::optional<double>& v) { json::Codec<std::optional<double>>::write(w, v); }
};

// The whole-number twin of LenientF64. Both codecs need an optional member, so that an unreadable
// value stays distinct from a real zero.
struct LenientI64 {
    static void read(json::TextReader& r, std::optional<std::int64_t>& out) {
        out = lenient_opt_i64(json::read_json_value(r));
    }
    template <class Tree>
    static void read_tree(const typename Tree::Node& n, std::optional<std::int64_t>& out) {
        out = lenient_opt_i64(Tree::to_json(n));
    }
    static void write(json::Writer& w, const std::optional<std::int64_t>& v) {
        json::Codec<std::optional<std::int64_t>>::write(w, v);
    }
};

}  // namespace

// Takes a number as it is and a text after trimming and removing one sign. " -1.5e2 " becomes
// "-1.5e2", then "1.5e2" with negative set, which reads as 150 and returns -150. Integers above 2
// to the 53rd may be rounded, as a double can't hold all of them.
std::optional<double> lenient_opt_f64(const nlohmann::json& v) {
    // The unsigned test must come first, because is_number_integer is also true for unsigned
    // values, and one above the signed maximum would come out negative through int64.
    if (v.is_number_unsigned()) return static_cast<double>(v.get<std::uint64_t>());
    if (v.is_number_integer()) return static_cast<double>(v.get<std::int64_t>());
    if (v.is_number_float()) return v.get<double>();
    // Null, booleans, arrays and objects are none.
    if (!v.is_string()) return std::nullopt;
    std::string_view t = base::trim_white_space(v.get_ref<const std::string&>());
    bool negative = false;
    // The view is only narrowed, never copied, so it stays valid just as long as v does.
    if (!t.empty() && (t[0] == '+' || t[0] == '-')) {
        negative = t[0] == '-';
        t.remove_prefix(1);
    }
    auto value = unsigned_float_text(t);
    // The sign is applied after parsing, so "-inf" gives negative infinity and "-0" gives negative
    // zero.
    if (value && negative) *value = -*value;
    return value;
}

// Stricter than lenient_opt_f64: a floating-point number is none even if it is whole, so 12.0 is
// refused, and so are the texts "12.0" and "1e3". Nothing is rounded or clamped; a value that does
// not fit is none.
std::optional<std::int64_t> lenient_opt_i64(const nlohmann::json& v) {
    if (v.is_number_unsigned()) {
        auto u = v.get<std::uint64_t>();
        // 9223372036854775808 is one above the signed maximum and would turn negative in the cast
        // below.
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
        return static_cast<std::int64_t>(u);
    }
    if (v.is_number_integer()) return v.get<std::int64_t>();
    if (!v.is_string()) return std::nullopt;
    std::string_view t = base::trim_white_space(v.get_ref<const std::string&>());
    // One sign at most: "+12" and "-12" are whole numbers, "+-12" is none.
    const bool plus = !t.empty() && t[0] == '+';
    // from_chars takes a leading minus but not a plus, so only the plus is removed from t.
    if (plus) t.remove_prefix(1);
    // This view serves the digit check alone. A minus is skipped only if no plus came before it,
    // so in "+-12" the minus remains and fails the check.
    std::string_view digits = !plus && !t.empty() && t[0] == '-' ? t.substr(1) : t;
    // A blank text or a sign alone leaves nothing to check, and the loop below would let it pass.
    if (digits.empty()) return std::nullopt;
    for (char c : digits)
        if (!is_digit(c)) return std::nullopt;
    std::int64_t out = 0;
    // Parses t and not digits, so that the minus counts. "-9223372036854775808" still fits, while
    // the same digits without the minus are out of range and give none.
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), out);
    if (ec != std::errc() || end != t.data() + t.size()) return std::nullopt;
    return out;
}

// The return type is deduced, so a json_fields body must come before any code that uses it; keep
// new ones in this block, above the codec definitions.
constexpr auto LookupResult::json_fields() {
    return json::fields(json::field("favorite_id", &LookupResult::favorite_id),
                  json::field("params_hash", &LookupResult::params_hash));
}

constexpr auto SaveResult::json_fields() {
    return json::fields(json::field("favorite_id", &SaveResult::favorite_id),
                  json::field("report_id", &SaveResult::report_id));
}

constexpr auto AddToLibrary::json_fields() {
    return json::fields(json::field("added", &AddToLibrary::added).or_default(),
                  json::field("favorite_id", &AddToLibrary::favorite_id));
}

// Here lab_list_id uses the codec of its own type. In Favorite the member of that name goes
// through LenientI64, so the rules of lenient_opt_i64 apply there and not here.
constexpr auto FavoriteListSet::json_fields() {
    return json::fields(json::field("favorite_id", &FavoriteListSet::favorite_id),
                  json::field("lab_list_id", &FavoriteListSet::lab_list_id));
}

constexpr auto LabList::json_fields() {
    return json::fields(json::field("id", &LabList::id),
                  json::field("name", &LabList::name),
                  json::field("color", &LabList::color),
                  json::field("position", &LabList::position).or_default(),
                  json::field("count", &LabList::count).or_default());
}

constexpr auto LabListsPage::json_fields() {
    return json::fields(json::field("data", &LabListsPage::data).or_default(),
                  json::field("total", &LabListsPage::total).or_default(),
                  json::field("unlisted", &LabListsPage::unlisted).or_default(),
                  json::field("max", &LabListsPage::max).or_default());
}

// The six profit, win rate and drawdown figures must be std::optional<double> and lab_list_id
// std::optional<std::int64_t>, as their codecs take no other type. A figure of 12.5 or "12.5"
// gives 12.5, while "n/a" gives none and leaves the other members unaffected.
constexpr auto Favorite::json_fields() {
    return json::fields(json::field("favorite_id", &Favorite::favorite_id),
                  json::field("symbol", &Favorite::symbol),
                  json::field("strategy_id", &Favorite::strategy_id),
                  json::field("candle_type", &Favorite::candle_type),
                  json::field("timeframe", &Favorite::timeframe),
                  json::field("optimization_period_days", &Favorite::optimization_period_days).or_default(),
                  json::field("params", &Favorite::params).or_default(),
                  json::field("params_hash", &Favorite::params_hash),
                  json::field("snapshotted_net_profit", &Favorite::snapshotted_net_profit).with<LenientF64>(),
                  json::field("snapshotted_win_rate_pct", &Favorite::snapshotted_win_rate_pct).with<LenientF64>(),
                  json::field("snapshotted_max_drawdown_pct", &Favorite::snapshotted_max_drawdown_pct).with<LenientF64>(),
                  json::field("current_net_profit", &Favorite::current_net_profit).with<LenientF64>(),
                  json::field("current_win_rate_pct", &Favorite::current_win_rate_pct).with<LenientF64>(),
                  json::field("current_max_drawdown_pct", &Favorite::current_max_drawdown_pct).with<LenientF64>(),
                  json::field("favorited_at", &Favorite::favorited_at),
                  json::field("lab_list_id", &Favorite::lab_list_id).with<LenientI64>());
}

constexpr auto FavoritesPage::json_fields() {
    return json::fields(json::field("data", &FavoritesPage::data).or_default(),
                  json::field("meta", &FavoritesPage::meta).or_default());
}

// Both bounds accept a number or a text: 60000 and "60000" give 60000, but 60000.0 and "6e4" give
// none, so code using a range has to handle a missing bound.
constexpr auto CandleRange::json_fields() {
    return json::fields(json::field("interval", &CandleRange::interval),
                  json::field("start_ms", &CandleRange::start_ms).with<LenientI64>(),
                  json::field("end_ms", &CandleRange::end_ms).with<LenientI64>());
}

constexpr auto FavoriteReport::json_fields() {
    return json::fields(json::field("favorite_id", &FavoriteReport::favorite_id),
                  json::field("candle_range", &FavoriteReport::candle_range).or_default(),
                  json::field("report", &FavoriteReport::report).or_default());
}

// The six money and percent figures are lenient, each on its own, so one may be none beside others
// that are set. The day count and saved_count are not lenient.
constexpr auto LibraryEntry::json_fields() {
    return json::fields(json::field("favorite_id", &LibraryEntry::favorite_id),
                  json::field("symbol", &LibraryEntry::symbol),
                  json::field("timeframe", &LibraryEntry::timeframe),
                  json::field("optimization_period_days", &LibraryEntry::optimization_period_days).or_default(),
                  json::field("params", &LibraryEntry::params).or_default(),
                  json::field("saved_count", &LibraryEntry::saved_count).or_default(),
                  json::field("net_profit", &LibraryEntry::net_profit).with<LenientF64>(),
                  json::field("profit_per_month", &LibraryEntry::profit_per_month).with<LenientF64>(),
                  json::field("return_pct", &LibraryEntry::return_pct).with<LenientF64>(),
                  json::field("return_pct_per_month", &LibraryEntry::return_pct_per_month).with<LenientF64>(),
                  json::field("win_rate_pct", &LibraryEntry::win_rate_pct).with<LenientF64>(),
                  json::field("max_drawdown_pct", &LibraryEntry::max_drawdown_pct).with<LenientF64>(),
                  json::field("is_mine", &LibraryEntry::is_mine).or_default());
}

constexpr auto LibraryPage::json_fields() {
    return json::fields(json::field("data", &LibraryPage::data).or_default(),
                  json::field("meta", &LibraryPage::meta).or_default());
}

// Unlike the bounds of CandleRange, these two do not go through LenientI64.
constexpr auto ShareWindow::json_fields() {
    return json::fields(json::field("from_ms", &ShareWindow::from_ms),
                  json::field("to_ms", &ShareWindow::to_ms));
}

constexpr auto ShareSim::json_fields() {
    return json::fields(json::field("margin", &ShareSim::margin),
                  json::field("leverage", &ShareSim::leverage),
                  json::field("deposit", &ShareSim::deposit));
}

// The day count and params carry no or_default here, unlike the same names in Favorite and
// LibraryEntry, so the field lists are not interchangeable.
constexpr auto SharedSetting::json_fields() {
    return json::fields(json::field("code", &SharedSetting::code),
                  json::field("strategy_id", &SharedSetting::strategy_id),
                  json::field("symbol", &SharedSetting::symbol),
                  json::field("candle_type", &SharedSetting::candle_type),
                  json::field("timeframe", &SharedSetting::timeframe),
                  json::field("optimization_period_days", &SharedSetting::optimization_period_days),
                  json::field("params", &SharedSetting::params),
                  json::field("window", &SharedSetting::window),
                  json::field("sim", &SharedSetting::sim));
}

constexpr auto ShareLink::json_fields() {
    return json::fields(json::field("code", &ShareLink::code),
                  json::field("url", &ShareLink::url));
}

// No member here has a lenient codec or or_default, the two intervals of time included.
constexpr auto DeviceCodeResponse::json_fields() {
    return json::fields(json::field("device_code", &DeviceCodeResponse::device_code),
                  json::field("user_code", &DeviceCodeResponse::user_code),
                  json::field("verification_uri", &DeviceCodeResponse::verification_uri),
                  json::field("verification_uri_complete", &DeviceCodeResponse::verification_uri_complete),
                  json::field("interval", &DeviceCodeResponse::interval),
                  json::field("expires_in", &DeviceCodeResponse::expires_in));
}

}  // namespace zorvan::records

// Used outside the namespace, hence the full names. A new record needs a line here, its
// json_fields above and its two instantiations below.
ZORVAN_CODEC_DEFINE(zorvan::records::LookupResult)
ZORVAN_CODEC_DEFINE(zorvan::records::SaveResult)
ZORVAN_CODEC_DEFINE(zorvan::records::AddToLibrary)
ZORVAN_CODEC_DEFINE(zorvan::records::FavoriteListSet)
ZORVAN_CODEC_DEFINE(zorvan::records::LabList)
ZORVAN_CODEC_DEFINE(zorvan::records::LabListsPage)
ZORVAN_CODEC_DEFINE(zorvan::records::Favorite)
ZORVAN_CODEC_DEFINE(zorvan::records::FavoritesPage)
ZORVAN_CODEC_DEFINE(zorvan::records::CandleRange)
ZORVAN_CODEC_DEFINE(zorvan::records::FavoriteReport)
ZORVAN_CODEC_DEFINE(zorvan::records::LibraryEntry)
ZORVAN_CODEC_DEFINE(zorvan::records::LibraryPage)
ZORVAN_CODEC_DEFINE(zorvan::records::ShareWindow)
ZORVAN_CODEC_DEFINE(zorvan::records::ShareSim)
ZORVAN_CODEC_DEFINE(zorvan::records::SharedSetting)
ZORVAN_CODEC_DEFINE(zorvan::records::ShareLink)
ZORVAN_CODEC_DEFINE(zorvan::records::DeviceCodeResponse)

namespace zorvan::records {

// T appears only in the result, so the caller has to name it, as in
// account_reply_from_text<LabList>(body). A failure comes back inside the Result as a
// json::ReadError.
template <class T>
Result<T, json::ReadError> account_reply_from_text(std::string_view body) {
    return json::read_text<T>(body);
}
// T is deduced from the argument, so a call needs no type name.
template <class T>
std::string write_account_reply(const T& v) {
    return json::write_compact(v);
}

// Other sources can't see the two template bodies, so these explicit instantiations give them the
// code to link to. A type without its pair would compile in a caller that sees only the
// declarations and then fail at linking.
template Result<LookupResult, json::ReadError> account_reply_from_text<LookupResult>(std::string_view);
template std::string write_account_reply<LookupResult>(const LookupResult&);
template Result<SaveResult, json::ReadError> account_reply_from_text<SaveResult>(std::string_view);
template std::string write_account_reply<SaveResult>(const SaveResult&);
template Result<AddToLibrary, json::ReadError> account_reply_from_text<AddToLibrary>(std::string_view);
template std::string write_account_reply<AddToLibrary>(const AddToLibrary&);
template Result<FavoriteListSet, json::ReadError> account_reply_from_text<FavoriteListSet>(std::string_view);
template std::string write_account_reply<FavoriteListSet>(const FavoriteListSet&);
template Result<LabList, json::ReadError> account_reply_from_text<LabList>(std::string_view);
template std::string write_account_reply<LabList>(const LabList&);
template Result<LabListsPage, json::ReadError> account_reply_from_text<LabListsPage>(std::string_view);
template std::string write_account_reply<LabListsPage>(const LabListsPage&);
template Result<Favorite, json::ReadError> account_reply_from_text<Favorite>(std::string_view);
template std::string write_account_reply<Favorite>(const Favorite&);
template Result<FavoritesPage, json::ReadError> account_reply_from_text<FavoritesPage>(std::string_view);
template std::string write_account_reply<FavoritesPage>(const FavoritesPage&);
template Result<CandleRange, json::ReadError> account_reply_from_text<CandleRange>(std::string_view);
template std::string write_account_reply<CandleRange>(const CandleRange&);
template Result<FavoriteReport, json::ReadError> account_reply_from_text<FavoriteReport>(std::string_view);
template std::string write_account_reply<FavoriteReport>(const FavoriteReport&);
template Result<LibraryEntry, json::ReadError> account_reply_from_text<LibraryEntry>(std::string_view);
template std::string write_account_reply<LibraryEntry>(const LibraryEntry&);
template Result<LibraryPage, json::ReadError> account_reply_from_text<LibraryPage>(std::string_view);
template std::string write_account_reply<LibraryPage>(const LibraryPage&);
template Result<ShareWindow, json::ReadError> account_reply_from_text<ShareWindow>(std::string_view);
template std::string write_account_reply<ShareWindow>(const ShareWindow&);
template Result<ShareSim, json::ReadError> account_reply_from_text<ShareSim>(std::string_view);
template std::string write_account_reply<ShareSim>(const ShareSim&);
template Result<SharedSetting, json::ReadError> account_reply_from_text<SharedSetting>(std::string_view);
template std::string write_account_reply<SharedSetting>(const SharedSetting&);
template Result<ShareLink, json::ReadError> account_reply_from_text<ShareLink>(std::string_view);
template std::string write_account_reply<ShareLink>(const ShareLink&);
template Result<DeviceCodeResponse, json::ReadError> account_reply_from_text<DeviceCodeResponse>(std::string_view);
template std::string write_account_reply<DeviceCodeResponse>(const DeviceCodeResponse&);

// For a reply held as plain JSON with no record type: the value goes to the writer directly, so no
// field list and no lenient codec takes part. It is no template and needs no instantiation.
std::string write_json_value_reply(const nlohmann::json& v) {
    json::Writer w;
    w.value(v);
    return w.take();
}

}  // namespace zorvan::records
