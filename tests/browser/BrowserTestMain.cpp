// main() for tests that run the real browser engine: QtWebEngine must be set up before the
// QApplication exists, and the QApplication must live for the whole run.
#include <gtest/gtest.h>

#include <QApplication>

#include "browser/webengine/PrepareWebEngine.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    // Test discovery runs without the test environment and needs no engine.
    if (testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
    // These tests always run without a display, and as root in CI; set here as well as by CTest,
    // so that a test binary run by hand behaves the same.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    kiboro::browser::PrepareWebEngine();
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
