#include "core/PasswordScramble.h"

#include <random>

namespace kiboro::core {
namespace {

constexpr char kHex[] = "0123456789abcdef";
// Any fixed seed does: a reader never looks at the filler digits.
constexpr std::uint_fast32_t kFillerSeed = 20090401;

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string ScramblePassword(std::string_view password) {
    std::minstd_rand filler(kFillerSeed);  // NOLINT(bugprone-random-generator-seed): see kFillerSeed
    std::string front, back;
    for (char c : password) {
        const auto b = static_cast<unsigned char>(c);
        const auto r = static_cast<unsigned char>(filler() & 0xFF);
        front += kHex[b & 0x0F];
        front += kHex[r >> 4];
        back.insert(back.begin(), {kHex[r & 0x0F], kHex[b >> 4]});
    }
    return front + back;
}

std::string UnscramblePassword(std::string_view scrambled) {
    std::string out;
    const std::size_t length = scrambled.size();
    for (std::size_t i = 0; i < length / 4; ++i) {
        const int high = HexDigit(scrambled[length - 1 - 2 * i]);
        const int low = HexDigit(scrambled[2 * i]);
        // Read as a two-digit hex number that stops at the first character that is no digit.
        const int value = high < 0 ? 0 : (low < 0 ? high : high * 16 + low);
        if (value != 0) out += static_cast<char>(value);
    }
    return out;
}

}  // namespace kiboro::core
