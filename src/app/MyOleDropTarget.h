#pragma once
// Accepts links dragged onto the main window from a web browser and hands on their text.

#include <QObject>
#include <functional>
#include <optional>
#include <string>

class QMimeData;
class QWidget;

namespace kiboro {

// The text a drop offers, as CP932 bytes: the first address of text/uri-list, else the address line
// of text/x-moz-url, else the plain text; std::nullopt when the data offers none of them.
std::optional<std::string> DroppedText(const QMimeData& data);

class CMyOleDropTarget : public QObject {
    Q_OBJECT
  public:
    using Handler = std::function<void(const std::string& text)>;

    // Watches window's drag-and-drop events; dropped text goes to onDropped.
    void Register(QWidget* window, Handler onDropped);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QWidget* Window_ = nullptr;
    Handler OnDropped_;
};

}  // namespace kiboro
