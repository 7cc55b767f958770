/*
 * Presets environment variables and logging rules for a run without a window.
 */
#include "cli/OffscreenPlatform.h"

#include <QByteArray>
#include <QLoggingCategory>
#include <QtGlobal>

namespace kiboro {

void UseOffscreenWithoutDisplay() {
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) return;
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

void QuietEngine() {
    // Critical and fatal messages still get through.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.info=false\n*.warning=false"));
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    // A log level the caller gave stands; other flags stay, with ours appended after a space.
    if (flags.contains("--log-level")) return;
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS",
            flags.isEmpty() ? QByteArray("--log-level=3") : flags + " --log-level=3");
}

}  // namespace kiboro
