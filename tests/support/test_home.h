// A home of its own for a test program: HOME and the XDG directories point into a private
// directory, so that what a library keeps for the user (Qt's QtProject.conf after a file dialog,
// its runtime directory) never lands in the home of whoever runs the tests. A program that
// re-runs itself (on a private bus) keeps the home its first run made; that run removes it.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace tarv::test {

class TestHome {
  public:
    TestHome() {
        namespace fs = std::filesystem;
        if (std::getenv("TARVEX_TEST_HOME"))
            return;
        const char* temporary = std::getenv("TMPDIR");
        std::string pattern =
            std::string(temporary && *temporary ? temporary : "/tmp") + "/tarvex-home-XXXXXX";
        if (!mkdtemp(pattern.data())) {
            std::perror("tarvex tests: no home of their own");
            m_failed = true;
            return;
        }
        m_created = pattern;
        const fs::path home = m_created;
        const struct {
            const char* variable;
            const char* directory;
        } places[] = {
            {"XDG_CONFIG_HOME", ".config"},     {"XDG_DATA_HOME", ".local/share"},
            {"XDG_STATE_HOME", ".local/state"}, {"XDG_CACHE_HOME", ".cache"},
            {"XDG_RUNTIME_DIR", "run"},
        };
        setenv("TARVEX_TEST_HOME", m_created.c_str(), 1);
        setenv("HOME", m_created.c_str(), 1);
        std::error_code ignored;
        for (const auto& place : places) {
            fs::create_directories(home / place.directory, ignored);
            setenv(place.variable, (home / place.directory).c_str(), 1);
        }
        fs::permissions(home / "run", fs::perms::owner_all, ignored);
        // The scheduler's data follows XDG_DATA_HOME unless a test says otherwise.
        unsetenv("TARVEX_DATA_DIR");
    }
    ~TestHome() {
        if (m_created.empty())
            return;
        std::error_code ignored;
        std::filesystem::remove_all(m_created, ignored);
    }
    TestHome(const TestHome&) = delete;
    TestHome& operator=(const TestHome&) = delete;

    bool ready() const { return !m_failed; }

  private:
    std::string m_created;
    bool m_failed = false;
};

} // namespace tarv::test
