#include "desktop/MyOleDropTarget.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QWidget>

#include "qt/QtText.h"

namespace kiboro {

namespace {

const QString kUriList = QStringLiteral("text/uri-list");
const QString kMozUrl = QStringLiteral("text/x-moz-url");

bool OffersText(const QMimeData* data) {
    return data && (data->hasFormat(kUriList) || data->hasFormat(kMozUrl) || data->hasText());
}

}  // namespace

std::optional<std::string> DroppedText(const QMimeData& data) {
    if (data.hasFormat(kUriList)) {
        // The raw list keeps the percent-escapes of the link as the browser wrote them; comment
        // lines start with "#".
        const QList<QByteArray> lines = data.data(kUriList).split('\n');
        for (const QByteArray& line : lines) {
            const QByteArray address = line.trimmed();
            if (!address.isEmpty() && !address.startsWith('#'))
                return FromQString(QString::fromUtf8(address));
        }
    }
    if (data.hasFormat(kMozUrl)) {
        // UTF-16: the address, a line feed, the link's title.
        const QByteArray raw = data.data(kMozUrl);
        const QString text =
            QString::fromUtf16(reinterpret_cast<const char16_t*>(raw.constData()), raw.size() / 2);
        const QString address = text.section(QLatin1Char('\n'), 0, 0).trimmed();
        if (!address.isEmpty()) return FromQString(address);
    }
    if (data.hasText()) return FromQString(data.text().trimmed());
    return std::nullopt;
}

void CMyOleDropTarget::Register(QWidget* window, Handler onDropped) {
    OnDropped_ = std::move(onDropped);
    AddWindow(window);
}

void CMyOleDropTarget::AddWindow(QWidget* window) {
    window->setAcceptDrops(true);
    window->installEventFilter(this);
    // A drag goes to the widget under it that accepts drops, which for a text field is the field.
    for (QWidget* child : window->findChildren<QWidget*>())
        if (child->acceptDrops()) child->installEventFilter(this);
}

// Installed only on the watched windows and their fields.
bool CMyOleDropTarget::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto* drag = static_cast<QDragMoveEvent*>(event);
            if (!OffersText(drag->mimeData())) return false;
            drag->setDropAction(Qt::CopyAction);
            drag->accept();
            return true;
        }
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            if (!OffersText(drop->mimeData())) return false;
            drop->setDropAction(Qt::CopyAction);
            drop->accept();
            const std::optional<std::string> text = DroppedText(*drop->mimeData());
            if (OnDropped_) OnDropped_(text.value_or(std::string()));
            return true;
        }
        default:
            return QObject::eventFilter(watched, event);
    }
}

}  // namespace kiboro
