// A directory of its own for one test, removed afterwards, and small file helpers.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace tarv::test {

// Owns one directory from construction to destruction, so tests that run side by side don't meet
// each other's files.
class ScratchDirectory {
  public:
    ScratchDirectory() {
        std::string pattern = ::testing::TempDir() + "tarvex-test-XXXXXX";
        // mkdtemp writes the chosen name over the X's, so pattern holds the real path only after
        // it succeeds. On failure m_path stays empty and the expectation below fails the test.
        if (mkdtemp(pattern.data()))
            m_path = pattern;
        EXPECT_FALSE(m_path.empty());
    }
    ~ScratchDirectory() {
        std::error_code ignored;
        // The error_code overload reports a failed removal without throwing, which a destructor
        // must not do.
        std::filesystem::remove_all(m_path, ignored);
    }
    // Two copies would each remove the same directory, the first while the other was still in use.
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    const std::string& path() const { return m_path; }
    std::string file(const std::string& name) const { return m_path + "/" + name; }
    std::vector<std::string> names() const {
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(m_path))
            found.push_back(entry.path().filename().string());
        // The iterator gives no particular order; sorting lets a test compare with a fixed list.
        std::sort(found.begin(), found.end());
        return found;
    }

  private:
    std::string m_path;
};

inline std::vector<std::uint8_t> readBytes(const std::string& path) {
    // A file that cannot be opened reads as empty.
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void writeBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

} // namespace tarv::test
