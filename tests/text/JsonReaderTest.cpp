/*
 * Checks that ParseJson accepts exactly one well-formed document, with white space allowed around
 * it, and yields a tree of JsonValue nodes. The first tests walk such a tree through members,
 * items and Find, and look at unescaped text and the nesting limit. The table after them holds
 * malformed inputs, each of which must give an empty result as a whole, not a partial tree.
 */
#include "text/JsonReader.h"

#include <gtest/gtest.h>

#include <string>

namespace kiboro {
namespace {

TEST(ParseJson, ReadsEveryKindWithMembersInDocumentOrder) {
    const auto doc = ParseJson(
        " {\"b\":[1,-0.5e+3,true,false,null],\"a\":{\"x\":\"y\"},\"b\":\"second\",\"e\":{},\"f\":[]}\r\n");
    // ASSERT, not EXPECT, wherever a later line dereferences or indexes what is checked: a failure
    // then ends the test instead of reading through an empty result.
    ASSERT_TRUE(doc);
    ASSERT_EQ(doc->kind, JsonValue::Kind::Object);
    // Both members named "b" are kept and counted; a repeated name neither replaces the first nor
    // makes the document invalid.
    ASSERT_EQ(doc->members.size(), 5u);
    EXPECT_EQ(doc->members[0].name, "b");
    EXPECT_EQ(doc->members[1].name, "a");

    const JsonValue* b = doc->Find("b");  // the first of the two
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(b->kind, JsonValue::Kind::Array);
    ASSERT_EQ(b->items.size(), 5u);
    EXPECT_EQ(b->items[0].kind, JsonValue::Kind::Number);
    // A number stays text, so no digits are lost to a conversion.
    EXPECT_EQ(b->items[0].text, "1");
    EXPECT_EQ(b->items[1].text, "-0.5e+3");  // as written
    EXPECT_TRUE(b->items[2].boolean);
    EXPECT_EQ(b->items[3].kind, JsonValue::Kind::Bool);
    EXPECT_FALSE(b->items[3].boolean);
    EXPECT_EQ(b->items[4].kind, JsonValue::Kind::Null);
    EXPECT_EQ(doc->Find("a")->Find("x")->text, "y");
    EXPECT_EQ(doc->Find("e")->kind, JsonValue::Kind::Object);
    EXPECT_EQ(doc->Find("f")->kind, JsonValue::Kind::Array);
    EXPECT_EQ(doc->Find("missing"), nullptr);
    EXPECT_EQ(b->Find("x"), nullptr);  // not an object
}

TEST(ParseJson, UnescapesStringsIntoUtf8) {
    // The raw literal hands the backslashes to the parser untouched. The surrogate pair d83d de00
    // joins into one code point: 0x10000 + 0x3D * 0x400 + 0x200 = 0x1F600, four bytes in UTF-8.
    const auto doc = ParseJson(R"(["\"\\\/\b\f\n\r\t", "\u0041\u00e9\u5546", "\ud83d\ude00", "商品"])");
    ASSERT_TRUE(doc);
    ASSERT_EQ(doc->items.size(), 4u);
    EXPECT_EQ(doc->items[0].text, "\"\\/\b\f\n\r\t");
    EXPECT_EQ(doc->items[1].text, "A\xC3\xA9\xE5\x95\x86");
    EXPECT_EQ(doc->items[2].text, "\xF0\x9F\x98\x80");
    EXPECT_EQ(doc->items[3].text, "商品");
}

TEST(ParseJson, NestingUpToTheLimitIsRead) {
    // Only the arrays count as levels here: kMaxJsonDepth of them pass, and one more around them
    // is refused.
    const std::string deepest = std::string(kMaxJsonDepth, '[') + std::string(kMaxJsonDepth, ']');
    EXPECT_TRUE(ParseJson(deepest));
    const std::string deeper = "[" + deepest + "]";
    EXPECT_FALSE(ParseJson(deeper));
}

struct BadJson {
    const char* name;
    std::string text;
};

class ParseJsonRefuses : public testing::TestWithParam<BadJson> {};

TEST_P(ParseJsonRefuses, NotExactlyOneDocument) { EXPECT_FALSE(ParseJson(GetParam().text)); }

// The explicit length 3 keeps the NUL in the last case; without it the text would end after "{}"
// and be a valid document.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseJsonRefuses,
    testing::Values(BadJson{"Empty", ""}, BadJson{"OnlySpace", " \n"}, BadJson{"TwoDocuments", "1 2"},
                    BadJson{"TrailingComma", "[1,]"}, BadJson{"MissingColon", "{\"a\" 1}"},
                    BadJson{"KeyNotAString", "{a:1}"}, BadJson{"UnclosedObject", "{\"a\":1"},
                    BadJson{"UnclosedString", "\"abc"}, BadJson{"LeadingZero", "01"},
                    BadJson{"BarePoint", "1."}, BadJson{"BareMinus", "-"}, BadJson{"PlusSign", "+1"},
                    BadJson{"EmptyExponent", "1e"}, BadJson{"NotANumber", "NaN"},
                    BadJson{"Capitalised", "True"}, BadJson{"CutWord", "nul"},
                    BadJson{"RawControlCharacter", "\"a\nb\""}, BadJson{"UnknownEscape", "\"\\x41\""},
                    BadJson{"ShortUnicodeEscape", "\"\\u12\""}, BadJson{"LoneHighSurrogate", "\"\\ud83d\""},
                    BadJson{"LoneLowSurrogate", "\"\\ude00\""},
                    BadJson{"HighSurrogateThenOther", "\"\\ud83d\\u0041\""},
                    BadJson{"InvalidUtf8", "\"\x82\xa0\""}, BadJson{"SingleQuotes", "'a'"},
                    BadJson{"NulAfterDocument", std::string("{}\0", 3)}),
    [](const testing::TestParamInfo<BadJson>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kiboro
