#pragma once
// The pairing code's QR image as an SVG document.

#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace zorvan::app {

struct QrSvgError {
    std::string message;  // "не удалось построить QR-код"
    std::string cause;    // the encoder's own text
};

// Error correction M, the smallest version that holds the text, quiet zone of 4 modules,
// module size ceil(240 / (modules + 8)) px, dark "#0b0c0f" on "#ffffff".
std::variant<std::string, QrSvgError> pairing_qr_svg(std::string_view code);

// The module size in pixels for a symbol of `modules` modules a side.
int qr_module_pixels(int modules);

}  // namespace zorvan::app
