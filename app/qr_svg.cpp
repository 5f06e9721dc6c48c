/*
 * Encodes a text as a QR symbol and draws it as a standalone SVG: a white square with one path
 * holding a closed square for each dark module. Whatever the encoder throws comes back as an error
 * value, so callers need no handler for it.
 */
#include "app/qr_svg.h"

#include <qrcodegen.hpp>

#include <stdexcept>
#include <string>

namespace zorvan::app {

namespace {

constexpr int quiet_zone = 4;

}  // namespace

int qr_module_pixels(int modules) {
    int side = modules + 2 * quiet_zone;
    // Rounds the division up, so the image is at least 240 pixels wide: 25 modules make a side of
    // 33, the module becomes 8 pixels and the image 264.
    int size = (240 + side - 1) / side;
    return size < 1 ? 1 : size;
}

std::variant<std::string, QrSvgError> pairing_qr_svg(std::string_view code) {
    // The encoder takes a C string, and a string_view need not end in a zero byte.
    std::string text(code);
    try {
        // Level M exactly: the encoder would otherwise raise the level whenever the text fits.
        qrcodegen::QrCode qr = qrcodegen::QrCode::encodeSegments(qrcodegen::QrSegment::makeSegments(text.c_str()),
                                                                 qrcodegen::QrCode::Ecc::MEDIUM, 1, 40, -1, false);
        const int n = qr.getSize();
        const int s = qr_module_pixels(n);
        const std::string px = std::to_string(s);
        const std::string side = std::to_string((n + 2 * quiet_zone) * s);
        std::string svg;
        svg.reserve(static_cast<std::size_t>(n) * static_cast<std::size_t>(n) * 12 + 400);
        svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" + side + "\" height=\"" + side +
               "\" viewBox=\"0 0 " + side + " " + side + "\" shape-rendering=\"crispEdges\">";
        svg += "<rect x=\"0\" y=\"0\" width=\"" + side + "\" height=\"" + side + "\" fill=\"#ffffff\"/>";
        svg += "<path fill=\"#0b0c0f\" d=\"";
        for (int row = 0; row < n; ++row) {
            for (int col = 0; col < n; ++col) {
                if (!qr.getModule(col, row)) continue;
                // With 8-pixel modules the top left one is drawn as "M32,32h8v8h-8z", the offset
                // of 32 being the quiet zone.
                svg += "M" + std::to_string((col + quiet_zone) * s) + "," + std::to_string((row + quiet_zone) * s) +
                       "h" + px + "v" + px + "h-" + px + "z";
            }
        }
        svg += "\"/></svg>";
        return svg;
    } catch (const std::exception& e) {
        return QrSvgError{"не удалось построить QR-код", e.what()};
    }
}

}  // namespace zorvan::app
