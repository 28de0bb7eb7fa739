// The main of tests that serve the bus names they need themselves: the test program re-runs
// itself on a private session bus that starts no service on demand, so nothing installed on
// the machine answers in a test's place.
#include "tests/support/test_home.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

int main(int argc, char** argv) {
    tarv::test::TestHome home;
    if (!home.ready())
        return 1;
    // The outer process sets this variable before the fork, so the copy that dbus-run-session
    // starts inherits it, skips this block and runs the tests. Without the mark each copy would
    // start another bus.
    if (!std::getenv("TARVEX_TEST_BARE_BUS")) {
        setenv("TARVEX_TEST_BARE_BUS", "1", 1);
        char self[PATH_MAX] = {};
        // readlink writes no terminating zero; the zeroed buffer and the byte held back supply
        // one.
        if (readlink("/proc/self/exe", self, sizeof self - 1) <= 0)
            return 1;
        std::string directory = ::testing::TempDir() + "tarvex-bus-XXXXXX";
        if (!mkdtemp(directory.data()))
            return 1;
        const std::string config = directory + "/session.conf";
        // The temporary stream closes at the end of this statement, so the file is complete before
        // the child reads it.
        std::ofstream(config)
            << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
               " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
               "<busconfig><type>session</type><listen>unix:dir="
            << directory
            << "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
               "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
               "<allow own=\"*\"/></policy></busconfig>\n";
        // The arguments go on as they came, since gtest has not parsed them yet; a --gtest_filter
        // works in the inner run.
        std::vector<std::string> words = {"dbus-run-session", "--config-file=" + config, "--", self};
        for (int i = 1; i < argc; ++i)
            words.push_back(argv[i]);
        // These pointers lead into the strings of words, which must not change until execvp has
        // used them.
        std::vector<char*> args;
        for (std::string& word : words)
            args.push_back(word.data());
        args.push_back(nullptr);
        const pid_t child = fork();
        if (child == 0) {
            execvp(args[0], args.data());
            std::perror("dbus-run-session");
            // _exit skips the exit handlers and destructors the child copied from its parent,
            // home's among them.
            _exit(127);
        }
        int status = 0;
        while (child > 0 && waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        std::error_code ignored;
        std::filesystem::remove_all(directory, ignored);
        // A run killed by a signal has no exit code and counts as failed, as does a fork that
        // failed.
        return child > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : 1;
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
