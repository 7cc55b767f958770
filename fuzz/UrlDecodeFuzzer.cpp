// Percent-decoding of arbitrary bytes, and the way back from the encoder.

#include <algorithm>

#include "FuzzCheck.h"
#include "text/UrlEncode.h"

using kiboro::CURLEncode;
using kiboro::fuzz::Require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string in = kiboro::fuzz::Bytes(data, size);
    const CURLEncode url;
    Require(url.Decode(in).size() <= in.size(), "decoding never makes a text longer");
    // Every byte comes back through its escape, except zero bytes, which decoding drops.
    std::string withoutZeros = in;
    withoutZeros.erase(std::remove(withoutZeros.begin(), withoutZeros.end(), '\0'), withoutZeros.end());
    Require(url.Decode(url.Encode(in)) == withoutZeros, "decoding undoes encoding");
    return 0;
}
