#pragma once
// The commands that show no window (read, --headless) still run Qt and its browser engine, which
// need a platform: without a display they take the offscreen one.

namespace kiboro {

// Sets QT_QPA_PLATFORM to "offscreen" when neither DISPLAY nor WAYLAND_DISPLAY names a display; a
// platform the caller chose in QT_QPA_PLATFORM stands. Call before the QApplication is constructed.
void UseOffscreenWithoutDisplay();

// The engine's start-up chatter (graphics back end, sandbox state) would bury the one line such a
// command writes on stderr. QT_LOGGING_RULES and QTWEBENGINE_CHROMIUM_FLAGS still bring it back.
// Call before the QApplication is constructed.
void QuietEngine();

}  // namespace kiboro
