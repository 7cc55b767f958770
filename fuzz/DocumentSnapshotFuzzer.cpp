// The reading of the snapshot script's answer. The answer arrives as a QString, which may hold any
// UTF-16 (a page's texts can hold lone surrogates): an input that starts with the UTF-16LE byte
// order mark FF FE is taken as UTF-16LE, any other as UTF-8, which keeps most seeds readable.

#include <QString>
#include <cstring>
#include <string>

#include "FuzzCheck.h"
#include "browser/webengine/DocumentSnapshot.h"

using kiboro::fuzz::Require;

namespace {

QString AnswerText(const std::uint8_t* data, std::size_t size) {
    if (size >= 2 && data[0] == 0xFF && data[1] == 0xFE) {
        std::u16string units((size - 2) / 2, u'\0');
        std::memcpy(units.data(), data + 2, units.size() * sizeof(char16_t));
        return QString::fromUtf16(units.data(), static_cast<qsizetype>(units.size()));
    }
    return QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::optional<kiboro::browser::Document> document =
        kiboro::browser::ReadDocumentSnapshot(AnswerText(data, size));
    if (!document) return 0;
    // The steps address elements by these indices, so each must name an element of the snapshot.
    const auto count = static_cast<int>(document->all.size());
    for (const kiboro::browser::DomElement& element : document->all) {
        for (const int i : element.controls) Require(i >= 0 && i < count, "a form's control is an element");
        for (const int i : element.options) Require(i >= 0 && i < count, "a select's option is an element");
    }
    return 0;
}
