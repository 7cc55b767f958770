// main() for tests that run the real browser engine: QtWebEngine must be set up before the
// QApplication exists, and the QApplication must live for the whole run.
#include <gtest/gtest.h>

#include <QApplication>

#include "browser/webengine/PrepareWebEngine.h"
#include "support/SimTrust.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    // Test discovery runs without the test environment and needs no engine.
    if (testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
    // What tests/with-test-env.sh gives CTest's runs, set here as well when it is missing, so that
    // a test binary run by hand behaves the same: no display, no sandbox (these tests run as root
    // in CI), and the simulator's test certificate trusted.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (!flags.contains("--ignore-certificate-errors-spki-list=")) {
        if (!flags.isEmpty()) flags += ' ';
        flags += kiboro::test::SimCertificateTrustFlag();
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
    }
    kiboro::browser::PrepareWebEngine();
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
