// The receipt reader over arbitrary bytes: a damaged receipt file is refused or read, never a crash,
// and whatever it reads is written back as JSON that reads back to the same text.

#include "FuzzCheck.h"
#include "core/Receipt.h"
#include "text/JsonReader.h"
#include "text/Utf8.h"

using kiboro::fuzz::Require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes = kiboro::fuzz::Bytes(data, size);

    Require(kiboro::IsValidUtf8(kiboro::ValidUtf8(bytes)), "mended text is well-formed UTF-8");

    const kiboro::core::Result<kiboro::core::Receipt> receipt = kiboro::core::ParseReceipt(bytes);
    if (!receipt) return 0;
    const std::string written = kiboro::core::ReceiptJson(*receipt);
    Require(kiboro::ParseJson(written).has_value(), "a receipt is written as well-formed JSON");
    const kiboro::core::Result<kiboro::core::Receipt> reread = kiboro::core::ParseReceipt(written);
    Require(reread.has_value(), "a written receipt reads back");
    Require(kiboro::core::ReceiptJson(*reread) == written, "a written receipt reads back to the same text");
    return 0;
}
