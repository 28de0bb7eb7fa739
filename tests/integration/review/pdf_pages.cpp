/*
 * Runs the poppler tools pdfinfo and pdftoppm as shell commands and turns their results into a
 * page count or a grid of grey pixels. A failed command or unusable output becomes -1 or an empty
 * page, so a caller can poll a file that is still being written. The ink searches work on the grid
 * alone and clip their box to the page.
 */
#include "tests/integration/review/pdf_pages.h"

#include "tests/support/shell_command.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

namespace tarv::test {

bool GreyPage::hasInk(int x0, int y0, int x1, int y1) const {
    return firstInkColumn(x0, y0, x1, y1) >= 0;
}

int GreyPage::firstInkColumn(int x0, int y0, int x1, int y1) const {
    // Columns are the outer loop, so the leftmost dark pixel wins whatever its row. An empty box
    // gives -1.
    for (int x = std::max(0, x0); x < std::min(width, x1); ++x) {
        for (int y = std::max(0, y0); y < std::min(height, y1); ++y) {
            if (inkAt(x, y))
                return x;
        }
    }
    return -1;
}

int pdfPageCount(const std::string& path) {
    CommandOutput info = runCommand("pdfinfo " + shellQuoted(path));
    if (info.status != 0)
        return -1;
    std::istringstream lines(info.text);
    std::string line;
    while (std::getline(lines, line)) {
        // "Pages:" is six characters long, and atoi skips the blanks after it.
        if (line.rfind("Pages:", 0) == 0)
            return std::atoi(line.c_str() + 6);
    }
    return -1;
}

GreyPage renderPdfPage(const std::string& path, int page, int dotsPerInch) {
    GreyPage rendered;
    std::string prefix = path + ".page" + std::to_string(page);
    std::string command = "pdftoppm -gray -singlefile -r " + std::to_string(dotsPerInch) + " -f " +
                          std::to_string(page) + " -l " + std::to_string(page) + " " + shellQuoted(path) +
                          " " + shellQuoted(prefix);
    if (runCommand(command).status != 0)
        return rendered;
    std::ifstream in(prefix + ".pgm", std::ios::binary);
    std::string magic;
    int maxValue = 0;
    in >> magic >> rendered.width >> rendered.height >> maxValue;
    // A single whitespace byte ends the PGM header. Dropping it makes read() start at the first
    // pixel.
    in.get();
    // A maximum of 255 means one byte per pixel, as the buffer size assumes.
    if (magic != "P5" || maxValue != 255 || rendered.width <= 0 || rendered.height <= 0)
        return GreyPage{};
    rendered.pixels.resize(static_cast<std::size_t>(rendered.width) * rendered.height);
    in.read(reinterpret_cast<char*>(rendered.pixels.data()),
            static_cast<std::streamsize>(rendered.pixels.size()));
    if (!in)
        return GreyPage{};
    std::remove((prefix + ".pgm").c_str());
    return rendered;
}

} // namespace tarv::test
