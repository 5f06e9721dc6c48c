// Arbitrary bytes into the text reader: every input must give a record or a reading failure,
// never a crash, a hang or an out-of-bounds access; whatever reads must write and read back the
// same, and reading and writing in one pass must give the same text or the same failure.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "records/enums.h"
#include "records/errors/error_body.h"
#include "records/json/json.h"
#include "records/json/pass_through.h"
#include "records/timeframe.h"

namespace {

using namespace zorvan::records;
using namespace zorvan::records::json;

// Used in two places, as an element of Everything's steps and as the payload of Cond's step
// alternative, so one table is read along both paths.
struct Step {
    double price_pct = 0;
    double size_pct = 0;
    static constexpr std::string_view json_name = "Step";
    static constexpr auto json_fields() {
        return fields(field("price_pct", &Step::price_pct), field("size_pct", &Step::size_pct));
    }
};

struct Rsi {
    std::uint32_t period = 0;
    double level = 0;
    static constexpr std::string_view json_name = "Cond::Rsi";
    static constexpr bool json_struct_variant = true;
    static constexpr auto json_fields() {
        return fields(field("period", &Rsi::period), field("level", &Rsi::level).or_default());
    }
};
// An alternative without fields or a table: the tag is all there is, as in {"kind":"off"}.
struct Off {};
struct Cond {
    using Variant = std::variant<Rsi, Step, Off>;
    Variant v;
    static constexpr std::string_view json_name = "Cond";
    static constexpr std::string_view json_tag = "kind";
    // The names stand in the same order as the types in Variant: rsi for Rsi, step for Step, off
    // for Off. Change both together, or a tag would select the wrong type.
    static constexpr std::array<std::string_view, 3> json_variants = {"rsi", "step", "off"};
};
struct Filter {
    Cond cond;
    std::optional<Timeframe> tf;
    static constexpr std::string_view json_name = "Filter";
    static constexpr auto json_fields() {
        // flatten puts Cond's tag and fields into the same object as tf, not under a key "cond":
        // {"kind":"rsi","period":14} is a whole Filter, with level 0.
        return fields(flatten(&Filter::cond), field("tf", &Filter::tf).skip_if_none());
    }
};

// Gathers many value kinds and field options in one record, so a single input can reach the
// scalar, list, map, optional, enumeration, pair and nested-record codecs together.
struct Everything {
    std::string symbol;
    Timeframe interval = Timeframe::M1;
    std::int64_t t = 0;
    std::uint64_t n = 0;
    // The table repeats this 100 as its explicit default; keep the two equal so that a record
    // built in code matches one read without pct.
    std::uint8_t pct = 100;
    double margin = 0;
    bool on = false;
    std::optional<std::string> label;
    std::vector<Step> steps;
    Params params;
    nlohmann::json any;
    std::vector<Filter> filters;
    InstrumentKind kind = InstrumentKind::Crypto;
    TimeframeMask tfs = 1;
    std::optional<ErrorBody> refusal;
    std::pair<double, std::uint32_t> range;
    static constexpr std::string_view json_name = "Everything";
    static constexpr auto json_fields() {
        // count() reads n through CountCodec, so its failures say "usize" where those of t say
        // "i64".
        return fields(field("symbol", &Everything::symbol), field("interval", &Everything::interval),
                      field("t", &Everything::t).or_default(), field("n", &Everything::n).count().or_default(),
                      field("pct", &Everything::pct).or_default(std::uint8_t{100}),
                      field("margin", &Everything::margin).alias("margin_usdt").or_default(),
                      field("on", &Everything::on).or_default(), field("label", &Everything::label),
                      field("steps", &Everything::steps).or_default(),
                      field("params", &Everything::params).or_default().skip_if_empty(),
                      field("any", &Everything::any).or_default(),
                      field("filters", &Everything::filters).or_default(),
                      field("kind", &Everything::kind).or_default(),
                      field("tfs", &Everything::tfs).with<TfsCodec>().or_default(TimeframeMask{1}),
                      field("refusal", &Everything::refusal).or_default(),
                      field("range", &Everything::range).or_default());
    }
};

// Reading and writing in one pass gives the text of the record read, or the same failure.
template <class T>
void same_in_one_pass(std::string_view text, const Result<T, ReadError>& read) {
    try {
        TextReader r(text);
        Writer w;
        PassScratch s;
        PassThrough<T>::run(r, w, s);
        // finish() stays inside the try and before the comparison, so a failure it raises is
        // checked against the one in read instead of escaping.
        r.finish();
        // Success here after a failed read is already a mismatch; testing read first also keeps
        // *read from being used without a record.
        if (!read || w.take() != write_compact(*read)) std::abort();
    } catch (ReadFailure& f) {
        // The reverse case: a failure here needs a failure there, with the same text.
        if (read || f.error().text() != read.error().text()) std::abort();
    }
}

template <class T>
void round_trip(std::string_view text) {
    auto first = read_text<T>(text);
    same_in_one_pass<T>(text, first);
    if (!first) {
        // The failure always names a position inside the text or at its end.
        if (first.error().has_position && first.error().line == 0) std::abort();
        return;
    }
    // The input itself is no yardstick, since spacing may differ: "[ 1 ]" as a JSON value is
    // written as "[1]". From here on the written text is the reference.
    std::string written = write_compact(*first);
    auto again = read_text<T>(written);
    // Records are compared through their written text because these types define no operator==.
    if (!again || write_compact(*again) != written) std::abort();
    std::string indented = write_indented(*first);
    auto third = read_text<T>(indented);
    // Indentation must not change the record, so the indented text, once read, has to give the
    // compact text again.
    if (!third || write_compact(*third) != written) std::abort();
    // The parsed-value and buffered-content sources read the same written text.
    auto value = read_text<nlohmann::json>(written);
    if (!value) std::abort();
    (void)read_value<T>(*value);
    // A second reader starts from the beginning of the written text to build a Content. A
    // ReadFailure on this path aborts, because the text came from the writer and has already been
    // read once.
    TextReader r(written);
    try {
        Content c = read_content(r);
        (void)read_content<T>(c);
    } catch (ReadFailure&) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The bytes carry no terminating zero, so the view takes its length from size; a size of 0
    // gives an empty text, which goes through every round trip too.
    std::string_view text(reinterpret_cast<const char*>(data), size);
    round_trip<Everything>(text);
    round_trip<ErrorBody>(text);
    round_trip<std::vector<Filter>>(text);
    round_trip<nlohmann::json>(text);
    // Puts nulls among enumeration values in a list: [null] must stay one empty element and not
    // turn into [].
    round_trip<std::vector<std::optional<Side>>>(text);
    return 0;
}
