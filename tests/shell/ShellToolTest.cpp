// The command-line door's own texts: the core's messages as one line each, JSON strings, and
// what a port argument names.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "shell/ShellTool.h"

namespace calvex {
namespace {

// Each case pairs a message as the core would show it, and a detail that may be empty, with the
// single line expected on the error stream. The cases show three rules: a lone CR/LF becomes a
// space, the checklist after a blank line is dropped, and a non-empty detail follows in
// parentheses.
TEST(ShellTool, MessagesBecomeOneLineWithoutTheirChecklist) {
    struct Case {
        const char* text;
        const char* detail;
        const char* line;
    } cases[] = {
        {"No answer from transceiver.\r\n\r\nCheck the following:\r\n- The COM port settings.", "",
         "calvexadj-cli: No answer from transceiver.\n"},
        {"Version number does not match\r\nfor this transceiver.", "",
         "calvexadj-cli: Version number does not match for this transceiver.\n"},
        {"Cannot access COM 1.\r\n\r\nCheck the following:", "/dev/ttyUSB0: Permission denied",
         "calvexadj-cli: Cannot access COM 1. (/dev/ttyUSB0: Permission denied)\n"},
    };
    // A fresh stream and box for each case, so told() and the hook count start from zero. The hook
    // must run exactly once per message, and the title passed as the second argument never shows
    // in the line.
    for (const auto& c : cases) {
        std::ostringstream err;
        ToolMessageBox box(err);
        int before = 0;
        box.onBeforeTell([&] { ++before; });
        EXPECT_EQ(box.critical(c.text, "Calvex ADJ Rev.1.0", c.detail), kButtonOk);
        EXPECT_EQ(err.str(), c.line);
        EXPECT_EQ(before, 1);
        EXPECT_EQ(box.told(), 1);
    }
}

TEST(ShellTool, JsonStringsAndPortNames) {
    EXPECT_EQ(JsonString("AB\"C\\D"), "\"AB\\\"C\\\\D\"");
    EXPECT_EQ(JsonString(std::string("a\nb\x01\xff", 5)), "\"a\\nb\\u0001\\u00ff\"");
    EXPECT_EQ(ComNumberOf("1"), 1);
    EXPECT_EQ(ComNumberOf("12"), 12);
    for (const char* device : {"/dev/ttyUSB0", "0", "", "123", "1a", "-1"})
        EXPECT_FALSE(ComNumberOf(device)) << device;
}

}  // namespace
}  // namespace calvex
