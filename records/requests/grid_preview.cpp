#include "records/requests/grid_preview.h"

#include <charconv>
#include <cmath>

namespace zorvan::records::requests {

namespace {

void number(std::string& out, double v) {
    if (!std::isfinite(v)) {
        out += "null";
        return;
    }
    char buf[64];
    auto end = std::to_chars(buf, buf + sizeof buf, v).ptr;
    std::string_view text(buf, static_cast<std::size_t>(end - buf));
    out += text;
    if (text.find_first_of(".eE") == std::string_view::npos) out += ".0";
}

void number(std::string& out, const std::optional<double>& v) {
    if (!v) {
        out += "null";
        return;
    }
    number(out, *v);
}

void boolean(std::string& out, bool v) {
    out += v ? "true" : "false";
}

}  // namespace

std::string write_grid_preview(const GridPreview& p) {
    std::string out;
    out.reserve(160 + p.levels.size() * 110);
    out += "{\"base_cost\":";
    number(out, p.base_cost);
    out += ",\"base_qty\":";
    number(out, p.base_qty);
    out += ",\"base_placeable\":";
    boolean(out, p.base_placeable);
    out += ",\"levels\":[";
    for (std::size_t i = 0; i < p.levels.size(); ++i) {
        const GridLevel& l = p.levels[i];
        if (i > 0) out += ',';
        out += "{\"drawdown_pct\":";
        number(out, l.drawdown_pct);
        out += ",\"cost\":";
        number(out, l.cost);
        out += ",\"price\":";
        number(out, l.price);
        out += ",\"qty\":";
        number(out, l.qty);
        out += ",\"placeable\":";
        boolean(out, l.placeable);
        out += '}';
    }
    out += "],\"total\":";
    number(out, p.total);
    out += ",\"reserve\":";
    number(out, p.reserve);
    out += ",\"effective\":";
    number(out, p.effective);
    out += '}';
    return out;
}

}  // namespace zorvan::records::requests
