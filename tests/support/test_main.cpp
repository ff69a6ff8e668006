#include <gtest/gtest.h>

#include "sandbox.h"

int main(int argc, char** argv) {
    // Create the sandbox before anything reads HOME or TMPDIR.
    testsupport::sandboxDir();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
