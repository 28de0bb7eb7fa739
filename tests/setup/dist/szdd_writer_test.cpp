// What the build stores compressed, the installer's expander (libmspack) gives back whole.
#include "setup/dist/szdd_writer.h"
#include "setup/flow/install_system.h"

#include "tests/support/scratch_directory.h"

#include <gtest/gtest.h>

#include <random>

namespace tarv::test {

using namespace tarv::setup;
namespace {

// A failed expansion is reported with EXPECT, since ASSERT returns without a value and cannot be
// used in a function that returns a string.
std::string expanded(const std::string& packed) {
    tarv::test::ScratchDirectory scratch;
    tarv::test::writeBytes(scratch.file("packed"), std::vector<std::uint8_t>(packed.begin(), packed.end()));
    InstallSystem system;
    EXPECT_TRUE(system.copyExpanded(scratch.file("packed"), scratch.file("out")));
    return tarv::test::readText(scratch.file("out"));
}

TEST(SzddWriter, RoundTripsThroughTheExpander) {
    // The fixed seed makes the noise the same in every run, so a failure can be repeated.
    std::mt19937 random(14);
    std::string noise(100000, '\0');
    for (char& c : noise)
        c = static_cast<char>(random() & 0xFF);
    std::string text;
    while (text.size() < 50000)
        text += "Setup has installed Tarvex Plus successfully " + std::to_string(text.size() % 97) + ".\n";
    // The format's window is 4096 bytes, so the copy that follows 5000 bytes of noise is too far
    // back to be reached by a match. The run of spaces can match the window's initial content
    // before anything has been written.
    const std::pair<const char*, std::string> cases[] = {
        {"empty", ""},
        {"shorter than a match", "ab"},
        {"one long run", std::string(10000, 'z')},
        {"spaces, as the window starts", std::string(40, ' ') + "x"},
        {"repeated text", text},
        {"noise", noise},
        {"noise then its copy beyond the window", noise.substr(0, 5000) + noise.substr(0, 5000)},
    };
    for (const auto& [name, data] : cases) {
        std::string packed = compressSzdd(data, 'l');
        EXPECT_EQ(expanded(packed), data) << name;
    }
    // A writer that stored every byte as a literal would pass the round trip too, so the size is
    // checked: 50000 bytes of text must come out below 12500.
    EXPECT_LT(compressSzdd(text).size(), text.size() / 4) << "text compresses";
}

} // namespace
} // namespace tarv::test
