/*
 * Checks that JsonQuote puts text in double quotes, escapes quotes, backslashes and control bytes,
 * and lets "/", 0x7F and UTF-8 bytes through unchanged.
 */
#include <gtest/gtest.h>

#include <string>

#include "text/Json.h"

namespace kiboro {
namespace {

using namespace std::string_literals;

TEST(JsonQuote, EscapesWhatJsonRequires) {
    EXPECT_EQ(JsonQuote(""), "\"\"");
    EXPECT_EQ(JsonQuote("a\"b\\c/"), "\"a\\\"b\\\\c/\"");
    EXPECT_EQ(JsonQuote("\r\n\t\b\f"), "\"\\r\\n\\t\\b\\f\"");
    EXPECT_EQ(JsonQuote("\x01\x1F"s + '\0'), "\"\\u0001\\u001f\\u0000\"");
    EXPECT_EQ(JsonQuote("\xE5\x95\x86\x7F"), "\"\xE5\x95\x86\x7F\"");
}

}  // namespace
}  // namespace kiboro
