// The text the main window takes from a drop: of the formats a dragged link offers, the link ones first.
#include <gtest/gtest.h>

#include <QMimeData>
#include <optional>
#include <string>

#include "desktop/MyOleDropTarget.h"

namespace kiboro {
namespace {

TEST(DroppedTextTest, PrefersTheLinkFormatsOverPlainText) {
    struct Case {
        const char* name;
        QString format;
        QByteArray data;
        std::optional<std::string> expected;
    };
    // The %41 escape would decode to A, so the expected address shows that escapes stay as they
    // are. The string has 27 UTF-16 units, hence 54 bytes; the explicit length is needed because
    // ASCII text in UTF-16 contains zero bytes.
    const QString moz = QStringLiteral("http://b.example/x%41\ntitle");
    const Case cases[] = {
        {"uri list keeps escapes, skips comments", QStringLiteral("text/uri-list"),
         QByteArray("# comment\r\nhttp://a.example/?r2=http%3A%2F%2Fitem\r\nhttp://second/\r\n"),
         "http://a.example/?r2=http%3A%2F%2Fitem"},
        {"moz url is UTF-16 address then title", QStringLiteral("text/x-moz-url"),
         QByteArray(reinterpret_cast<const char*>(moz.utf16()), moz.size() * 2), "http://b.example/x%41"},
        {"plain text trimmed", QStringLiteral("text/plain"), QByteArray("  http://c.example/ \n"),
         "http://c.example/"},
        {"nothing textual", QStringLiteral("image/png"), QByteArray("png"), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh object per case, so that no format set by an earlier case is still on offer.
        QMimeData data;
        data.setData(c.format, c.data);
        // Comparing optionals keeps no text (nullopt) distinct from an empty string.
        EXPECT_EQ(DroppedText(data), c.expected);
    }
}

}  // namespace
}  // namespace kiboro
