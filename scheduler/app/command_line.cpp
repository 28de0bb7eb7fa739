#include "scheduler/app/command_line.h"

#include <cstdint>

namespace tarv {

std::uint16_t parseMacroTiming(std::string_view commandLine) {
    std::size_t at = commandLine.find("-MT");
    if (at == std::string_view::npos)
        return 0;
    std::string_view text = commandLine.substr(at + 3, 15);
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    // 15 digits fit in 64 bits. The value saturates at the 32-bit range and then keeps its low
    // 16 bits, so a too-long number gives the same timing as its 32-bit limit.
    std::int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = value * 10 + (text[i] - '0');
    if (negative)
        value = -value;
    if (value > INT32_MAX)
        value = INT32_MAX;
    if (value < INT32_MIN)
        value = INT32_MIN;
    return static_cast<std::uint16_t>(static_cast<std::uint32_t>(static_cast<std::int32_t>(value)) & 0xFFFF);
}

std::string joinCommandLine(int argc, char** argv) {
    std::string line;
    for (int i = 1; i < argc; ++i) {
        if (i > 1)
            line += ' ';
        line += argv[i];
    }
    return line;
}

} // namespace tarv
