#pragma once

namespace kiboro::browser {

// Sets up QtWebEngine; call before the QApplication is constructed. No browser process starts
// here: the first WebEnginePage starts them. headless: the program runs with no window (the
// --headless runner), where running as root is allowed by switching the sandbox off.
void PrepareWebEngine(bool headless = false);

}  // namespace kiboro::browser
