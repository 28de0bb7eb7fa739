// The main of every test program that brings none of its own: a home of its own, then the tests.
#include "tests/support/test_home.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    tarv::test::TestHome home;
    if (!home.ready())
        return 1;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
