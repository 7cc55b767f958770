#pragma once
// The one bridge between the logic's texts (CP932 bytes, or UTF-8 where a field says so) and
// QString. Only Qt code includes this header.

#include <QString>
#include <string>
#include <string_view>

#include "text/Cp932.h"

namespace kiboro {

inline QString ToQString(std::string_view cp932) {
    const std::string utf8 = Cp932ToUtf8(cp932);
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

// Text kept as a page's data writes it, whole (UTF-8).
inline QString Utf8ToQString(std::string_view utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

inline std::string FromQString(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    return Utf8ToCp932(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
}

}  // namespace kiboro
