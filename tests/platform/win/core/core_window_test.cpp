/*
 * Expects no active and no focused window while none has been created.
 */
#include <gtest/gtest.h>

#include <windows.h>

TEST(CoreWindow, WithoutWindowsNothingIsActiveOrFocused) {
    EXPECT_FALSE(GetActiveWindow());
    EXPECT_FALSE(GetFocus());
}
