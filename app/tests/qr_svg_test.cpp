/*
 * Checks the QR image by turning the SVG markup back into a grid of modules and testing that grid.
 * For the round trip, the grid is repainted as a bitmap and decoded by the external zbarimg
 * program, which therefore has to be installed. The other image tests read sizes and
 * error-correction bits straight from the parsed result. The grid includes a quiet zone of four
 * modules on each side, so symbol row r, column c is dark[r + 4][c + 4].
 */
#include "app/qr_svg.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "app/pairing_code.h"
#include "app/tests/app_test_util.h"

namespace zorvan::app {
namespace {

// side and module are in pixels. dark is indexed by row first, then column, and has side / module
// entries each way.
struct ParsedSvg {
    int side = 0;
    int module = 0;
    std::vector<std::vector<bool>> dark;  // modules of the whole image, quiet zone included
};

// Reads the image back from its markup: the size, the background and every dark square.
void parse_into(const std::string& svg, ParsedSvg& out) {
    std::smatch m;
    EXPECT_EQ(svg.rfind("<svg", 0), 0u);
    EXPECT_TRUE(std::regex_search(svg, m, std::regex(R"re(width="(\d+)" height="(\d+)" viewBox="0 0 (\d+) (\d+)")re")));
    out.side = std::stoi(m[1]);
    EXPECT_EQ(m[2], m[1]);
    EXPECT_EQ(m[3], m[1]);
    EXPECT_NE(svg.find("shape-rendering=\"crispEdges\""), std::string::npos);
    EXPECT_NE(svg.find("<rect x=\"0\" y=\"0\" width=\"" + std::string(m[1]) + "\" height=\"" + std::string(m[1]) +
                       "\" fill=\"#ffffff\"/>"),
              std::string::npos);
    // libstdc++'s regex recurses per character; the path is read by hand.
    const std::string open = "<path fill=\"#0b0c0f\" d=\"";
    std::size_t start = svg.find(open);
    EXPECT_NE(start, std::string::npos);
    start += open.size();
    std::size_t end = svg.find('"', start);
    // The path has to be the last element, so anything drawn after it fails the test.
    EXPECT_EQ(svg.substr(end), "\"/></svg>");
    std::string d = svg.substr(start, end - start);
    std::vector<std::array<int, 3>> squares;
    std::size_t pos = 0;
    while (pos < d.size()) {
        int x = 0, y = 0, s = 0, v = 0, back = 0, used = 0;
        // For example, M36,36h9v9h-9z gives x 36, y 36 and size 9, which lands at dark[4][4]. %n
        // stores the number of characters read but does not count in the return value, hence 5 and
        // not 6.
        int got = std::sscanf(d.c_str() + pos, "M%d,%dh%dv%dh-%dz%n", &x, &y, &s, &v, &back, &used);
        ASSERT_EQ(got, 5) << "path holds only module squares, at " << pos;
        EXPECT_EQ(v, s);
        EXPECT_EQ(back, s);
        squares.push_back({x, y, s});
        pos += static_cast<std::size_t>(used);
    }
    // An image without dark squares gets module size 1, which keeps the next line from dividing by
    // zero.
    out.module = squares.empty() ? 1 : squares[0][2];
    int n = out.side / out.module;
    EXPECT_EQ(n * out.module, out.side);
    out.dark.assign(static_cast<std::size_t>(n), std::vector<bool>(static_cast<std::size_t>(n), false));
    // The divisions round down, so a square off the grid would land quietly in a neighbouring cell
    // without the remainder checks.
    for (auto& [x, y, s] : squares) {
        EXPECT_EQ(s, out.module);
        EXPECT_EQ(x % s, 0);
        EXPECT_EQ(y % s, 0);
        out.dark[static_cast<std::size_t>(y / s)][static_cast<std::size_t>(x / s)] = true;
    }
}

// ASSERT_EQ can stand only in a function returning void, so parse_into fills an out parameter and
// this wrapper gives callers a value.
ParsedSvg parse(const std::string& svg) {
    ParsedSvg out;
    parse_into(svg, out);
    return out;
}

// Paints the parsed modules into a PGM file and lets zbarimg read it.
std::string scan(const ParsedSvg& image, const std::filesystem::path& file) {
    // Four bitmap pixels per module, whatever pixel size the SVG uses.
    const int scale = 4;
    const int n = static_cast<int>(image.dark.size());
    std::ofstream out(file, std::ios::binary);
    // P5 is binary PGM: width, height and largest gray value, then one byte per pixel, here 0 for
    // black and 255 for white.
    out << "P5\n" << n * scale << " " << n * scale << "\n255\n";
    for (int y = 0; y < n * scale; ++y) {
        for (int x = 0; x < n * scale; ++x) {
            out.put(image.dark[static_cast<std::size_t>(y / scale)][static_cast<std::size_t>(x / scale)] ? '\0' : '\xff');
        }
    }
    // Closing flushes the bitmap, so the other process finds the complete file.
    out.close();
    // --raw leaves out the symbology name before the data, and line ends after the data are
    // stripped below. Error output is discarded, so a program that cannot run or finds no symbol
    // shows up as an empty text.
    std::string command = "zbarimg --quiet --nodbus --raw -Sbinary '" + file.string() + "' 2>/dev/null";
    std::string text;
    FILE* pipe = ::popen(command.c_str(), "r");
    std::array<char, 512> buf{};
    while (pipe != nullptr && std::fgets(buf.data(), buf.size(), pipe) != nullptr) text += buf.data();
    if (pipe != nullptr) ::pclose(pipe);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

TEST(QrSvg, ModuleSizeFillsAtLeast240Pixels) {
    // The size is the smallest whole number of pixels that brings the symbol plus 8 quiet modules
    // to 240. For 21 + 8 = 29 modules that is 9, giving 261, since 8 would give 232. At 400
    // modules one pixel is already enough.
    EXPECT_EQ(qr_module_pixels(21), 9);
    EXPECT_EQ(qr_module_pixels(57), 4);
    EXPECT_EQ(qr_module_pixels(177), 2);
    EXPECT_EQ(qr_module_pixels(400), 1);
}

TEST(QrSvg, TheImageScansBackToTheCode) {
    testing::ScratchDir dir;
    std::string code = encode_pairing_code(Pairing{"203.0.113.7", 8443, std::string(64, 'e'),
                                                   "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef"});
    for (const std::string& text : {code, std::string("A"), std::string(300, 'x')}) {
        auto svg = pairing_qr_svg(text);
        ASSERT_TRUE(std::holds_alternative<std::string>(svg));
        ParsedSvg image = parse(std::get<std::string>(svg));
        int modules = static_cast<int>(image.dark.size()) - 8;
        EXPECT_EQ(image.module, qr_module_pixels(modules));
        EXPECT_GE(image.side, 240);
        // With one pixel less per module the image must fall short of 240, which proves that the
        // chosen size is the smallest.
        EXPECT_LT(image.side - (modules + 8), 240);
        // The quiet zone stays light.
        for (std::size_t i = 0; i < image.dark.size(); ++i) {
            for (std::size_t k = 0; k < 4; ++k) {
                EXPECT_FALSE(image.dark[i][k] || image.dark[k][i] || image.dark[i][image.dark.size() - 1 - k] ||
                             image.dark[image.dark.size() - 1 - k][i]);
            }
        }
        EXPECT_EQ(scan(image, dir.path() / "qr.pgm"), text);
    }
}

TEST(QrSvg, AVersionOneSymbolIs261PixelsWide) {
    ParsedSvg image = parse(std::get<std::string>(pairing_qr_svg("A")));
    // 21 modules of the smallest symbol plus 4 on each side.
    EXPECT_EQ(image.dark.size(), 29u);
    EXPECT_EQ(image.module, 9);
    EXPECT_EQ(image.side, 261);
}

// The error-correction level in the symbol's format information (the two bits beside the top-left
// finder, row 8, columns 0 and 1, under the format mask): 0 is M, 1 L, 2 H, 3 Q.
int error_correction_bits(const ParsedSvg& image) {
    const auto& row = image.dark[8 + 4];
    // The mask starts with the bits 10, so level M, stored as 00, is drawn dark then light: raw is
    // 2, and 2 ^ 2 gives 0. Level L, stored as 01, is drawn as two dark modules: 3 ^ 2 gives 1.
    int raw = (row[0 + 4] ? 2 : 0) | (row[1 + 4] ? 1 : 0);
    return raw ^ 2;
}

// One letter fits the smallest symbol even at the highest level, so an encoder that raised the
// level by itself would give a nonzero value here.
TEST(QrSvg, ErrorCorrectionStaysAtLevelM) {
    // Short texts leave room a higher level would fit in; a long one needs every bit of M.
    for (const std::string& text : {std::string("A"), std::string("zorvan1:short"), std::string(300, 'x')}) {
        ParsedSvg image = parse(std::get<std::string>(pairing_qr_svg(text)));
        EXPECT_EQ(error_correction_bits(image), 0) << text;
    }
}

TEST(QrSvg, TooMuchDataFails) {
    // 3000 bytes are more than the largest QR symbol holds at its lowest correction level, and the
    // byte 0x01 rules out the denser digit and alphanumeric modes.
    auto svg = pairing_qr_svg(std::string(3000, '\x01'));
    ASSERT_TRUE(std::holds_alternative<QrSvgError>(svg));
    EXPECT_EQ(std::get<QrSvgError>(svg).message, "не удалось построить QR-код");
}

}  // namespace
}  // namespace zorvan::app
