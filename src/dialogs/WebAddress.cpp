#include "dialogs/WebAddress.h"

#include <QDesktopServices>
#include <QUrl>

#include "qt/QtText.h"
#include "text/Cp932.h"

namespace kiboro {

bool OpenWebAddress(const std::string& url) {
    const std::string scheme = ToLowerCp932(url.substr(0, 8));
    if (!scheme.starts_with("http://") && !scheme.starts_with("https://")) return false;
    return QDesktopServices::openUrl(QUrl(ToQString(url)));
}

}  // namespace kiboro
