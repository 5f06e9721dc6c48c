/*
 * Cleans names and search texts, saves a CSV export and computes the preview of an order grid,
 * keeping no state between calls. An export cleans the name, picks a folder and writes the file,
 * and the first step that fails decides the refusal. The preview sizes the base order from the
 * margin, then walks the grid's depths and derives one level from each; both kinds of order pass
 * through the same quantity rounding and the same limit checks.
 */
#include "app/local_commands.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>

#include "base/utf8.h"
#include "engine/grid.h"

namespace zorvan::app {

namespace {

using records::requests::GridLevel;
using records::requests::GridPreview;
using records::requests::LotRules;

constexpr double reserve_rate = 0.00055;
constexpr double min_leverage = 1.0;
// Measured in steps and added before rounding down, so that a quotient a hair too small does not
// lose a whole step: 0.3 / 0.1 gives 2.9999999999999996, which would floor to 2 but with the slack
// gives 3.
constexpr double step_slack = 1e-9;

bool is_ascii_alnum(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// Writes the whole text, creating or cutting the file; answers the system's error text.
std::optional<std::string> write_whole_file(const std::filesystem::path& path, std::string_view content) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return std::string(std::strerror(errno));
    std::size_t done = 0;
    // One write may take fewer bytes than asked, so the loop goes on from `done` until the whole
    // content is out.
    while (done < content.size()) {
        ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            // Saved before closing, since close may overwrite errno.
            int error = errno;
            ::close(fd);
            return std::string(std::strerror(error));
        }
        done += static_cast<std::size_t>(n);
    }
    // Some file systems report a failed write only at close, so its result counts as well.
    if (::close(fd) != 0) return std::string(std::strerror(errno));
    return std::nullopt;
}

double stepped_qty(double raw, const LotRules& rules) {
    double step = rules.qty_step;
    if (std::isfinite(step) && step > 0) {
        // An infinite or NaN quantity becomes 0, which placeable then refuses. Without a usable
        // step the quantity is returned as it came.
        if (!std::isfinite(raw)) return 0;
        return std::floor(raw / step + step_slack) * step;
    }
    return raw;
}

// NaN fails every comparison, so a NaN quantity or price is never placeable.
bool placeable(double qty, double price, const LotRules& rules) {
    if (!(qty > 0) || !(qty >= rules.min_order_qty)) return false;
    if (rules.min_notional && !(price * qty >= *rules.min_notional)) return false;
    return true;
}

}  // namespace

std::string sanitize_file_name(std::string_view name) {
    std::string out;
    for (char c : name) {
        // Works byte by byte, so a name written wholly outside ASCII comes out empty and the
        // export is refused. "../a b" becomes "ab": no dot or slash is left, and the file stays
        // directly in the chosen folder.
        if (is_ascii_alnum(c) || c == '-' || c == '_') out += c;
    }
    return out;
}


std::variant<std::string, ExportRefusal> write_csv_export(const AppHandle& app, std::string_view name,
                                                          std::string_view content) {
    std::string clean = sanitize_file_name(name);
    if (clean.empty()) return ExportRefusal{records::ErrorCode::FilenameEmpty, "пустое имя файла", std::nullopt};
    std::optional<std::filesystem::path> folder = app.downloads_dir();
    // The home folder stands in only when no downloads folder is known; a failed write is not
    // tried again there.
    if (!folder) folder = app.home_dir();
    if (!folder) {
        std::string detail = "no home folder for this user";
        return ExportRefusal{records::ErrorCode::SaveDirMissing, "нет доступной папки для сохранения: " + detail, detail};
    }
    std::filesystem::path path = *folder / (clean + ".csv");
    if (auto error = write_whole_file(path, content)) {
        return ExportRefusal{records::ErrorCode::FileWriteFailed, "не удалось записать файл: " + *error, *error};
    }
    return base::utf8_lossy(path.string());
}

void PreviewOrdersCodec::read(records::json::TextReader& r, std::uint32_t& out) {
    // The text reader and the tree reader both end in check, so the limit holds for either form of
    // input.
    records::json::Codec<std::uint32_t>::read(r, out);
    check(out);
}

void PreviewOrdersCodec::check(std::uint32_t orders) {
    // Bounded work: the preview runs on the main thread and answers one line per order.
    if (orders > grid_preview_max_orders) {
        records::json::tree_fail("invalid value: integer `" + std::to_string(orders) + "`, expected at most " +
                                 std::to_string(grid_preview_max_orders) + " orders");
    }
}

GridPreview grid_preview_totals(const GridPreviewArgs& a) {
    // fmax, not std::max: a NaN leverage or difference gives the other operand.
    const double lev = std::fmax(a.leverage, min_leverage);
    const bool spot = a.spot.value_or(false);
    // Sets part of the margin aside so that orders and reserve together use it up. A margin of
    // 1000 at leverage 10 is divided by 1 + 0.00055 * 19 = 1.01045, leaving about 989.66 for
    // orders and 10.34 as reserve. Spot uses the whole margin.
    const double m = spot ? a.margin : a.margin / (1 + reserve_rate * (2 * lev - 1));
    const double growth = 1 + a.multiplier_pct / 100;

    GridPreview out;
    out.base_cost = engine::grid_base_order_cost(m, a.orders, a.multiplier_pct);
    const bool base_positive = std::isfinite(out.base_cost) && out.base_cost > 0;
    if (a.rules) {
        const LotRules& r = *a.rules;
        if (base_positive && std::isfinite(lev) && std::isfinite(r.price) && r.price > 0) {
            double qty = stepped_qty(lev * out.base_cost / r.price, r);
            out.base_qty = qty;
            out.base_placeable = placeable(qty, r.price, r);
        } else {
            out.base_qty = 0.0;
            out.base_placeable = false;
        }
    }

    const bool power = a.grid_shape == records::GridShape::Power;
    const double coef = power ? a.power_coef.value_or(0) : a.log_coef;
    const engine::GridDepths depths = engine::grid_level_depths(
        a.orders, a.coverage_pct, power ? engine::GridShape::power : engine::GridShape::offset, coef);
    out.levels.reserve(static_cast<std::size_t>(depths.size()));
    double total = out.base_cost;
    double effective = out.base_placeable ? out.base_cost : 0;
    std::uint64_t k = 0;
    for (double d : depths) {
        ++k;
        GridLevel level;
        level.drawdown_pct = d * 100;
        // The base order counts as step 0 and the levels start at k = 1: with a base cost of 100
        // and a multiplier of 50 percent they cost 150, 225 and so on.
        level.cost = base_positive ? out.base_cost * std::pow(growth, static_cast<double>(k)) : 0;
        if (a.rules) {
            const LotRules& r = *a.rules;
            double price = (1 - d) * r.price;
            // Rounded before the quantity is derived, so both belong to the same price: 99.37 with
            // a tick of 0.5 becomes 99.5. A tick that is zero, negative or NaN leaves the price as
            // computed.
            if (r.price_tick > 0) price = r.price_tick * std::round(price / r.price_tick);
            double qty = stepped_qty(lev * level.cost / price, r);
            level.price = price;
            level.qty = qty;
            level.placeable = placeable(qty, price, r);
        }
        total += level.cost;
        if (level.placeable) effective += level.cost;
        out.levels.push_back(level);
    }
    out.total = total;
    out.effective = effective;
    out.reserve = std::fmax(a.margin - m, 0);
    return out;
}

std::string sanitize_instrument_query(std::string_view text, std::size_t limit) {
    std::string out;
    for (char c : text) {
        // The limit counts kept characters, not those read: "btc/usdt" with a limit of 4 gives
        // "btcu".
        if (out.size() >= limit) break;
        if (is_ascii_alnum(c) || c == ':') out += c;
    }
    return out;
}

}  // namespace zorvan::app
