#pragma once
// The small records inside a coin's live status: take-profit targets of the open position, the
// band lines of the second strategy, and the indicator warm-up with one series per filter
// timeframe that keeps its own history. None of them is ever a reply on its own.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "records/daemon/common.h"
#include "records/json/codec_decl.h"
#include "records/json/json.h"
#include "records/timeframe.h"

namespace zorvan::records {

struct TargetView {
    double price = 0;
    double qty = 0;

    static constexpr std::string_view json_name = "TargetView";
    static constexpr auto json_fields() {
        using namespace json;
        return fields(field("price", &TargetView::price), field("qty", &TargetView::qty));
    }
    bool operator==(const TargetView&) const = default;
};

struct BandsView {
    double sma = 0;
    double upper = 0;
    double lower = 0;

    static constexpr std::string_view json_name = "BandsView";
    static constexpr auto json_fields() {
        using namespace json;
        return fields(field("sma", &BandsView::sma), field("upper", &BandsView::upper),
                      field("lower", &BandsView::lower));
    }
    bool operator==(const BandsView&) const = default;
};

struct SeriesWarmupView {
    Timeframe tf = Timeframe::M1;
    std::uint32_t have = 0;
    std::uint32_t need = 0;
    bool seeding = false;  // still waiting for the first candles

    static constexpr std::string_view json_name = "SeriesWarmupView";
    static constexpr auto json_fields() {
        using namespace json;
        using S = SeriesWarmupView;
        return fields(field("tf", &S::tf), field("have", &S::have), field("need", &S::need),
                      field("seeding", &S::seeding).or_default());
    }
    bool operator==(const SeriesWarmupView&) const = default;
};

struct WarmupView {
    std::uint32_t have = 0;
    std::uint32_t need = 0;
    std::vector<SeriesWarmupView> series;  // left out of the reply form when empty

    static constexpr std::string_view json_name = "WarmupView";
    static constexpr auto json_fields() {
        using namespace json;
        using W = WarmupView;
        return fields(field("have", &W::have), field("need", &W::need),
                      field("series", &W::series).or_default().skip_if_empty());
    }
    bool operator==(const WarmupView&) const = default;
};

// Readers at the reader's position; failures are thrown as json::ReadFailure.
void target_view_from_reader(json::TextReader& r, TargetView& out);
void bands_view_from_reader(json::TextReader& r, BandsView& out);
void warmup_view_from_reader(json::TextReader& r, WarmupView& out);
void series_warmup_view_from_reader(json::TextReader& r, SeriesWarmupView& out);
// null gives none.
void opt_bands_from_reader(json::TextReader& r, std::optional<BandsView>& out);
void opt_warmup_from_reader(json::TextReader& r, std::optional<WarmupView>& out);

void serialize_target_view(json::Writer& w, const TargetView& v);
void serialize_bands_view(json::Writer& w, const BandsView& v);
void serialize_warmup_view(json::Writer& w, const WarmupView& v);
void serialize_series_warmup_view(json::Writer& w, const SeriesWarmupView& v);

}  // namespace zorvan::records

ZORVAN_CODEC_DECLARE(zorvan::records::TargetView)
ZORVAN_CODEC_DECLARE(zorvan::records::BandsView)
ZORVAN_CODEC_DECLARE(zorvan::records::SeriesWarmupView)
ZORVAN_CODEC_DECLARE(zorvan::records::WarmupView)
