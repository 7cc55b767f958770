// EUC-JP to Shift_JIS over arbitrary bytes: the sanitizers watch every read of the input.

#include "FuzzCheck.h"
#include "text/EucToSjis.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A copy of exactly the input's size, so that a read past its end is a heap overflow.
    const std::string euc = kiboro::fuzz::Bytes(data, size);
    const std::string sjis = kiboro::ConvertEucToSjis(euc);
    // Each EUC-JP character becomes at most as many bytes; only a cut-off last character gains one.
    kiboro::fuzz::Require(sjis.size() <= euc.size() + 1, "Shift_JIS is never longer than the EUC-JP");
    return 0;
}
