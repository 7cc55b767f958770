/*
 * Pins down the ini format that IniDocument reads and writes, working on strings in memory. Parse
 * takes a whole text, Get and GetInt look keys up, Set changes one key and Serialize gives the
 * text back. Two tables of rows drive the read and write tests; integer conversion, random bytes
 * and a very large text follow.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/IniFile.h"

namespace kiboro::core {
namespace {

using namespace std::string_literals;

struct ReadCase {
    const char* name;
    // A std::string and not a char pointer, so that a row can hold a zero byte. The s suffix on
    // such a literal keeps the bytes after the zero, where a plain literal would be cut off at it.
    std::string file;
    std::string section;
    std::string key;
    // nullopt means the key was not found, which differs from an empty value: "k=" reads as an
    // empty string.
    std::optional<std::string> value;
};

class IniReadTest : public testing::TestWithParam<ReadCase> {};

TEST_P(IniReadTest, Reads) {
    const auto& c = GetParam();
    EXPECT_EQ(IniDocument::Parse(c.file).Get(c.section, c.key), c.value);
}

// Blanks around a value go first, then one pair of matching quotes, so a doubly quoted a keeps its
// inner pair. With duplicate sections only the first is searched: b stands in the second [S] and
// is not found. In the Cp932 row the second byte of a character is 0x5C, the ASCII backslash,
// which must not be taken for an escape.
INSTANTIATE_TEST_SUITE_P(
    Lines, IniReadTest,
    testing::Values(
        ReadCase{"Plain", "[S]\r\nk=v\r\n", "S", "k", "v"},
        ReadCase{"SectionAndKeyIgnoreCase", "[Setting]\r\nUserID=u\r\n", "SETTING", "userid", "u"},
        ReadCase{"BlanksRemoved", "[S]\r\n \tk \t= \t v w \t\r\n", "S", "k", "v w"},
        ReadCase{"DoubleQuotesRemoved", "[S]\r\nk= \"a b\" \r\n", "S", "k", "a b"},
        ReadCase{"SingleQuotesRemoved", "[S]\r\nk='a'\r\n", "S", "k", "a"},
        ReadCase{"OnlyOnePairOfQuotes", "[S]\r\nk=\"\"a\"\"\r\n", "S", "k", "\"a\""},
        ReadCase{"UnmatchedQuoteKept", "[S]\r\nk=\"a\r\n", "S", "k", "\"a"},
        ReadCase{"EmptyValue", "[S]\r\nk=\r\n", "S", "k", ""},
        ReadCase{"MissingKey", "[S]\r\nk=v\r\n", "S", "x", std::nullopt},
        ReadCase{"MissingSection", "[S]\r\nk=v\r\n", "T", "k", std::nullopt},
        ReadCase{"ValueKeepsEqualsSigns", "[S]\r\nk=a=b\r\n", "S", "k", "a=b"},
        ReadCase{"LfOnly", "[S]\nk=v\nj=w\n", "S", "j", "w"},
        ReadCase{"CrOnly", "[S]\rk=v\rj=w\r", "S", "j", "w"},
        ReadCase{"NoFinalLineEnd", "[S]\r\nk=v", "S", "k", "v"},
        ReadCase{"LineWithoutEqualsIsNoKey", "[S]\r\nk\r\nk=v\r\n", "S", "k", "v"},
        ReadCase{"KeyBeforeAnySectionBelongsToNone", "k=v\r\n[S]\r\n", "S", "k", std::nullopt},
        ReadCase{"FirstDuplicateSectionWins", "[S]\r\na=1\r\n[S]\r\na=2\r\nb=3\r\n", "S", "b", std::nullopt},
        ReadCase{"FirstDuplicateKeyWins", "[S]\r\na=1\r\nA=2\r\n", "S", "a", "1"},
        ReadCase{"SectionNamedZero", "[0]\r\nID=z\r\n[1]\r\nID=o\r\n", "0", "ID", "z"},
        ReadCase{"SectionNameTrimmed", "  [ S ]  \r\nk=v\r\n", "S", "k", "v"},
        ReadCase{"HeaderWithoutCloseIsNoSection", "[S]\r\n[T\r\nk=v\r\n", "S", "k", "v"},
        ReadCase{"Cp932BytesUntouched", "[S]\r\nName=\x83\x5C\x95\x5C\r\n", "S", "Name", "\x83\x5C\x95\x5C"},
        ReadCase{"ZeroByteInValue", "[S]\r\nk=a\0b\r\n"s, "S", "k", "a\0b"s}),
    [](const testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.name); });

// before and after are whole texts around a single Set call, so each row also checks the lines
// that the call should leave alone.
struct WriteCase {
    const char* name;
    std::string before;
    std::string section;
    std::string key;
    std::string value;
    std::string after;
};

class IniWriteTest : public testing::TestWithParam<WriteCase> {};

TEST_P(IniWriteTest, Writes) {
    const auto& c = GetParam();
    IniDocument doc = IniDocument::Parse(c.before);
    doc.Set(c.section, c.key, c.value);
    EXPECT_EQ(doc.Serialize(), c.after);
}

// A replaced line keeps the file's spelling of the key but loses the blanks, so "  KEY = old "
// becomes "KEY=new". CR and LF inside a value turn into one blank each, hence the two blanks in
// "Name=x  ID=evil"; written as they are, they would start a new line with a key of its own.
INSTANTIATE_TEST_SUITE_P(
    Lines, IniWriteTest,
    testing::Values(WriteCase{"IntoEmptyFile", "", "S", "k", "v", "[S]\r\nk=v\r\n"},
                    WriteCase{"ReplacesInPlaceKeepingTheKeySpelling", "[S]\r\na=1\r\n  KEY = old \r\nb=2\r\n",
                              "s", "key", "new", "[S]\r\na=1\r\nKEY=new\r\nb=2\r\n"},
                    WriteCase{"NewKeyAtEndOfItsSection", "[S]\r\na=1\r\n[T]\r\nb=2\r\n", "S", "c", "3",
                              "[S]\r\na=1\r\nc=3\r\n[T]\r\nb=2\r\n"},
                    WriteCase{"NewKeyBeforeTheBlankLinesThatEndTheSection", "[S]\r\na=1\r\n\r\n[T]\r\n", "S",
                              "c", "3", "[S]\r\na=1\r\nc=3\r\n\r\n[T]\r\n"},
                    WriteCase{"NewSectionAtEndOfFile", "[S]\r\na=1\r\n", "T", "b", "2",
                              "[S]\r\na=1\r\n[T]\r\nb=2\r\n"},
                    WriteCase{"OtherLinesKeptAndLineEndsBecomeCrLf", "junk\n[S]\n; note\nno equals\ra=1\n",
                              "S", "a", "2", "junk\r\n[S]\r\n; note\r\nno equals\r\na=2\r\n"},
                    WriteCase{"OnlyTheFirstDuplicateIsWritten", "[S]\r\na=1\r\n[S]\r\na=2\r\n", "S", "a", "9",
                              "[S]\r\na=9\r\n[S]\r\na=2\r\n"},
                    WriteCase{"LineBreaksInAValueCannotAddKeys", "", "1", "Name", "x\r\nID=evil",
                              "[1]\r\nName=x  ID=evil\r\n"},
                    WriteCase{"Cp932BytesUntouched", "", "S", "Name", "\x83\x5C\x82\xA0",
                              "[S]\r\nName=\x83\x5C\x82\xA0\r\n"}),
    [](const testing::TestParamInfo<WriteCase>& info) { return std::string(info.param.name); });

// The fallback 5 is for a missing key only; text that does not start with a number gives 0. Values
// out of range stop at the limits of a 32-bit int, so 99999999999 reads as 2147483647.
TEST(IniDocumentInts, SignedDecimalAndNonNumbers) {
    const IniDocument doc = IniDocument::Parse(
        "[S]\r\nneg=-1200\r\nplus=+7\r\nword=abc\r\ntail=12px\r\nhuge=99999999999\r\nlow=-99999999999\r\n");
    EXPECT_EQ(doc.GetInt("S", "neg", 5), -1200);
    EXPECT_EQ(doc.GetInt("S", "plus", 5), 7);
    EXPECT_EQ(doc.GetInt("S", "word", 5), 0);
    EXPECT_EQ(doc.GetInt("S", "tail", 5), 12);
    EXPECT_EQ(doc.GetInt("S", "huge", 5), 2147483647);
    // Written as a subtraction because 2147483648 alone does not fit an int.
    EXPECT_EQ(doc.GetInt("S", "low", 5), -2147483647 - 1);
    EXPECT_EQ(doc.GetInt("S", "missing", 5), 5);
    // ParseLeadingInteger works in 64 bits and stops at those limits instead of wrapping.
    EXPECT_EQ(ParseLeadingInteger("99999999999999999999999"), INT64_MAX);
    EXPECT_EQ(ParseLeadingInteger("-9223372036854775808"), INT64_MIN);
    EXPECT_EQ(ParseLeadingInteger("1798761600"), 1798761600);
    EXPECT_EQ(ParseLeadingInteger("-"), 0);
}

// Every byte value, at any place, parses and serializes without crashing; a key written into such
// a file reads back.
TEST(IniDocumentRobustness, BinaryGarbage) {
    std::string garbage;
    // The fixed start value gives the same bytes in each run, so a failure can be repeated. The
    // unsigned arithmetic wraps by definition.
    std::uint32_t x = 12345;
    for (int i = 0; i < 64 * 1024; ++i) {
        x = x * 1103515245u + 12345u;
        // Takes the top byte, since the low bits of such a generator repeat after a short period.
        garbage += static_cast<char>(x >> 24);
    }
    IniDocument doc = IniDocument::Parse(garbage);
    doc.Set("Setting", "Agree", "1");
    const IniDocument again = IniDocument::Parse(doc.Serialize());
    EXPECT_EQ(again.Get("Setting", "Agree"), "1");
}

TEST(IniDocumentRobustness, FiftyMegabytes) {
    std::string big = "[Setting]\r\nAgree=1\r\n";
    // One copy is 2010 bytes, so the loop adds about 26,000 sections of the same name.
    const std::string filler = "[pad]\r\n" + std::string(1000, 'x') + "=" + std::string(1000, 'y') + "\r\n";
    while (big.size() < 50u * 1024 * 1024) big += filler;
    big += "[100]\r\nID=last\r\n";
    IniDocument doc = IniDocument::Parse(big);
    EXPECT_EQ(doc.Get("100", "ID"), "last");
    EXPECT_EQ(doc.Get("setting", "agree"), "1");
    doc.Set("Setting", "Agree", "0");
    const std::string out = doc.Serialize();
    // Replacing 1 by 0 keeps the length, and the lines already end in CRLF, so the size must not
    // change. The first 20 bytes are the header line (11) and the Agree line (9).
    EXPECT_EQ(out.size(), big.size());
    EXPECT_EQ(out.substr(0, 20), "[Setting]\r\nAgree=0\r\n");
}

}  // namespace
}  // namespace kiboro::core
