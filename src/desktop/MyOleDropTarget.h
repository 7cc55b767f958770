#pragma once
// Accepts links dragged from a web browser onto the main window, and onto the add dialog while that
// is open, and hands on their text.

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

    // Takes the drags on window that offer text; dropped text goes to onDropped.
    void Register(QWidget* window, Handler onDropped);

    // Takes the drags on one more window, for as long as it exists, and hands them to the same
    // handler: an application-modal dialog, past which the platform lets no drag reach the window
    // given to Register. Its text fields no longer take dropped text themselves, so that a link
    // dropped anywhere on it follows the one rule.
    void AddWindow(QWidget* window);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    Handler OnDropped_;
};

}  // namespace kiboro
