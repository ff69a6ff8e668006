// The message dialog's line breaking.
#include "wxGUI.h"

#include <gtest/gtest.h>

namespace {

TEST(WrapText, BreaksLongRunsAfterBlanksColonsAndBackslashes) {
    struct Row {
        std::string text;
        std::string wrapped;
        size_t firstBreak;
    };
    const std::string a120(120, 'a');
    const std::string path = "C:\\Documents and Settings\\someone\\Application Data\\Tessel\\BatchSequences.cfg";
    const Row rows[] = {
        {"fits in fifty characters", "fits in fifty characters", 0},
        {a120, a120.substr(0, 51) + "\r\n" + a120.substr(51, 51) + "\r\n" + a120.substr(102), 52},
        {"\nshort after a leading line feed", "\nshort after a leading line feed", 0},
        {"first line\nsecond", "first line\nsecond", 10},
        // The 51st character is a blank: the break falls right after it.
        {std::string(45, 'w') + " tail words here", std::string(45, 'w') + " tail \r\nwords here", 52},
        // A path breaks after its last backslash within the line.
        {"File: " + path, "File: C:\\Documents and Settings\\someone\\\r\nApplication Data\\Tessel\\BatchSequences.cfg", 41},
        {std::string(50, 'b') + "\nrest", std::string(50, 'b') + "\nrest", 50},
        {std::string(51, 'c'), std::string(51, 'c'), 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        size_t first = 99;
        EXPECT_EQ(wxGUI::wrapText(r.text, 50, first), r.wrapped);
        EXPECT_EQ(first, r.firstBreak);
    }
}

} // namespace
