// The main of the D-Bus tests: each test program runs on a private session bus of its own,
// which dbus-run-session starts and ends around it, so no test touches the user's bus.
#include "tests/support/test_home.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <vector>

int main(int argc, char** argv) {
    tarv::test::TestHome home;
    if (!home.ready())
        return 1;
    if (!std::getenv("TARVEX_TEST_PRIVATE_BUS")) {
        setenv("TARVEX_TEST_PRIVATE_BUS", "1", 1);
        char self[PATH_MAX] = {};
        if (readlink("/proc/self/exe", self, sizeof self - 1) <= 0)
            return 1;
        std::vector<char*> args = {const_cast<char*>("dbus-run-session"), const_cast<char*>("--"), self};
        for (int i = 1; i < argc; ++i)
            args.push_back(argv[i]);
        args.push_back(nullptr);
        execvp(args[0], args.data());
        std::perror("dbus-run-session");
        return 1;
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
