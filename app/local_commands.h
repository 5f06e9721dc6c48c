#pragma once
// Commands the client answers alone: the CSV export, the order-grid preview and the cleaning
// of instrument search texts.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "app/shell_api.h"
#include "records/enums.h"
#include "records/errors/error_code.h"
#include "records/requests/grid_preview.h"

namespace zorvan::app {

// The most orders a preview computes: it runs on the main thread, and each order is one line
// of the reply. Real grids stay far below.
inline constexpr std::uint32_t grid_preview_max_orders = 1000;

// A failed export as the page receives it.
struct ExportRefusal {
    records::ErrorCode code;  // FilenameEmpty, SaveDirMissing or FileWriteFailed
    std::string message;
    std::optional<std::string> detail;
};

// Keeps the ASCII letters and digits, "-" and "_" of the name, in order.
std::string sanitize_file_name(std::string_view name);

// Writes `content` unchanged to <Downloads or home>/<cleaned name>.csv, replacing a file of that
// name; answers the file's full path.
std::variant<std::string, ExportRefusal> write_csv_export(const AppHandle& app, std::string_view name,
                                                          std::string_view content);

// At most grid_preview_max_orders; a larger count is refused like a value out of range.
struct PreviewOrdersCodec {
    static void read(records::json::TextReader& r, std::uint32_t& out);
    template <class Tree>
    static void read_tree(const typename Tree::Node& n, std::uint32_t& out) {
        records::json::Codec<std::uint32_t>::read_tree<Tree>(n, out);
        check(out);
    }
    static void write(records::json::Writer& w, std::uint32_t v) { w.u64(v); }
    static void check(std::uint32_t orders);
};

// The arguments of grid_preview, under the page's keys.
struct GridPreviewArgs {
    double margin = 0;
    double leverage = 0;
    std::uint32_t orders = 0;
    double coverage_pct = 0;
    double multiplier_pct = 0;
    double log_coef = 0;
    std::optional<records::GridShape> grid_shape;
    std::optional<double> power_coef;
    std::optional<records::requests::LotRules> rules;
    std::optional<bool> spot;

    static constexpr std::string_view json_name = "GridPreviewArgs";
    static constexpr auto json_fields() {
        using namespace records::json;
        using A = GridPreviewArgs;
        return fields(field("margin", &A::margin), field("leverage", &A::leverage),
                      field("orders", &A::orders).with<PreviewOrdersCodec>(), field("coveragePct", &A::coverage_pct),
                      field("multiplierPct", &A::multiplier_pct), field("logCoef", &A::log_coef),
                      field("gridShape", &A::grid_shape), field("powerCoef", &A::power_coef),
                      field("rules", &A::rules), field("spot", &A::spot));
    }
};

records::requests::GridPreview grid_preview_totals(const GridPreviewArgs& args);

// Keeps ASCII letters, digits and ":" of the text, at most `limit` of them, case unchanged.
std::string sanitize_instrument_query(std::string_view text, std::size_t limit);

}  // namespace zorvan::app
