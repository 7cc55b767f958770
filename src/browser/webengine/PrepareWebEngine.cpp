#include "browser/webengine/PrepareWebEngine.h"

#include <QByteArray>
#include <QCoreApplication>

#include "core/Platform.h"

namespace kiboro::browser {

namespace {

// The engine must stay quiet on a closed network and keep full speed while no window shows it:
// no update checks or reports of its own, and no throttling of hidden pages (the order page waits
// hidden for its second). And input reaches a page as soon as its elements are there: by default
// the engine drops every key and press that comes before a new page's first frame is painted, and
// a busy machine paints late, so that a field found and typed into right after a load (the login's
// first step, the buy box loaded again at the second) would hear nothing.
const char* const kEngineFlags[] = {
    "--disable-background-networking",
    "--disable-component-update",
    "--disable-domain-reliability",
    "--disable-background-timer-throttling",
    "--disable-renderer-backgrounding",
    "--disable-backgrounding-occluded-windows",
    "--no-pings",
    "--allow-pre-commit-input",
};

}  // namespace

void PrepareWebEngine(bool headless) {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);

    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    for (const char* flag : kEngineFlags) {
        if (flags.contains(flag)) continue;
        if (!flags.isEmpty()) flags += ' ';
        flags += flag;
    }
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);

    // Chromium's sandbox cannot start as root. The commands without a window (the headless runner,
    // read) may be started as root on a server, so as root they run the engine without it; the
    // desktop application keeps it. Anyone else who must run the engine without its sandbox (tests,
    // the demo) says so with the engine's own QTWEBENGINE_DISABLE_SANDBOX.
    if (headless && core::platform::RunningAsAdministrator()) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
}

}  // namespace kiboro::browser
