// Reading printed PDF files back as a person would: pages counted by pdfinfo, a page rendered
// to grey pixels by pdftoppm, and where the ink is.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tarv::test {

struct GreyPage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels; // row by row, 0 black to 255 white

    bool inkAt(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x] < 128; }
    // Whether any pixel of the box [x0, x1) x [y0, y1) is dark.
    bool hasInk(int x0, int y0, int x1, int y1) const;
    // The first column of the box with a dark pixel; -1 when there is none.
    int firstInkColumn(int x0, int y0, int x1, int y1) const;
};

// The page count pdfinfo reports; -1 when it cannot read the file.
int pdfPageCount(const std::string& path);
// Page (1-based) rendered at the resolution; an empty page when pdftoppm fails.
GreyPage renderPdfPage(const std::string& path, int page, int dotsPerInch);

} // namespace tarv::test
