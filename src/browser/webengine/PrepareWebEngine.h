#pragma once

namespace kiboro::browser {

// Sets up QtWebEngine; call before the QApplication is constructed. No browser process starts
// here: the first WebEnginePage starts them. headless: the program runs with no window (the
// --headless runner, read), where running as root is allowed by switching the engine's sandbox
// off. The program reads no switch of its own: flags the caller put in QTWEBENGINE_CHROMIUM_FLAGS
// are kept (the program's own are added), and QTWEBENGINE_DISABLE_SANDBOX is the engine's.
void PrepareWebEngine(bool headless = false);

}  // namespace kiboro::browser
