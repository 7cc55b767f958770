// main() for the keyring tests: the test's own session bus, set before anything in the process
// talks to D-Bus, then one QApplication, offscreen unless told otherwise, for the whole run.
#include <gtest/gtest.h>

#include <QApplication>
#include <iostream>

#include "PrivateBus.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    // Test discovery needs neither a bus nor an application.
    if (testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
    if (const std::string error = kiboro::test::StartSessionBusForThisProcess(); !error.empty()) {
        std::cerr << "no session bus for the keyring tests: " << error << "\n";
        return 1;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
