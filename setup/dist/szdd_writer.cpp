/*
 * Compresses bytes into the SZDD format with a greedy LZSS search. After a 14-byte header come
 * groups of one control byte and up to eight items, each a literal byte or a two-byte reference to
 * earlier data. Hash chains in head and previous list the positions already passed, and every
 * position must be inserted as it is passed, or later searches would miss it.
 */
#include "setup/dist/szdd_writer.h"

#include <array>
#include <cstdint>
#include <vector>

namespace tarv::setup {

namespace {

constexpr std::size_t kWindow = 4096;
// Where the expander writes its first byte into the window.
constexpr std::size_t kFirstPosition = kWindow - 16;
constexpr std::size_t kMinMatch = 3;
// The length is stored in four bits as length - 3, so 0 to 15 stands for 3 to 18.
constexpr std::size_t kMaxMatch = 18;
// Far enough inside the window that a match's source is never overwritten while it is copied.
constexpr std::size_t kMaxDistance = kWindow - kMaxMatch - 1;
constexpr std::size_t kHashSize = 1 << 13;
constexpr int kChainSteps = 64;

// Needs three readable bytes from at on. Different triples may share a hash, which costs time but
// no correctness, as the search compares the bytes themselves.
std::size_t hash3(std::string_view bytes, std::size_t at) {
    auto byte = [&](std::size_t i) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i]));
    };
    return ((byte(at) << 10) ^ (byte(at + 1) << 5) ^ byte(at + 2)) & (kHashSize - 1);
}

} // namespace

std::string compressSzdd(std::string_view bytes, char missingChar) {
    std::string out("SZDD\x88\xF0\x27\x33", 8);
    out += 'A';
    out += missingChar;
    auto length = static_cast<std::uint32_t>(bytes.size());
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>((length >> (8 * i)) & 0xFF);

    std::vector<std::int64_t> head(kHashSize, -1);
    std::vector<std::int64_t> previous(bytes.size(), -1);
    auto insert = [&](std::size_t at) {
        if (at + kMinMatch > bytes.size())
            return;
        std::size_t h = hash3(bytes, at);
        previous[at] = head[h];
        head[h] = static_cast<std::int64_t>(at);
    };

    std::size_t at = 0;
    while (at < bytes.size()) {
        std::size_t controlAt = out.size();
        out += '\0';
        unsigned char control = 0;
        for (int bit = 0; bit < 8 && at < bytes.size(); ++bit) {
            std::size_t bestLength = 0;
            std::size_t bestSource = 0;
            if (at + kMinMatch <= bytes.size()) {
                std::int64_t candidate = head[hash3(bytes, at)];
                for (int step = 0; candidate >= 0 && step < kChainSteps; ++step) {
                    auto source = static_cast<std::size_t>(candidate);
                    // Chains run from the newest position to the oldest, so all further candidates
                    // are too distant as well.
                    if (at - source > kMaxDistance)
                        break;
                    std::size_t matched = 0;
                    // A match may run into the bytes it is producing: in "aaaaa" the item at 1
                    // matches source 0 with length 4.
                    while (matched < kMaxMatch && at + matched < bytes.size() &&
                           bytes[source + matched] == bytes[at + matched])
                        ++matched;
                    if (matched > bestLength) {
                        bestLength = matched;
                        bestSource = source;
                    }
                    candidate = previous[source];
                }
            }
            if (bestLength >= kMinMatch) {
                // Source 0 gives offset 4080, or 0xFF0; with length 5 the two bytes are 0xF0 and
                // 0xF2, the second holding the offset's top four bits and 5 - 3.
                std::size_t offset = (kFirstPosition + bestSource) & (kWindow - 1);
                out += static_cast<char>(offset & 0xFF);
                out += static_cast<char>(((offset >> 4) & 0xF0) | (bestLength - kMinMatch));
                for (std::size_t i = 0; i < bestLength; ++i)
                    insert(at + i);
                at += bestLength;
            } else {
                // A set bit marks a literal, a clear one a reference; the group's first item uses
                // the lowest bit.
                control |= static_cast<unsigned char>(1u << bit);
                out += bytes[at];
                insert(at);
                ++at;
            }
        }
        out[controlAt] = static_cast<char>(control);
    }
    return out;
}

} // namespace tarv::setup
