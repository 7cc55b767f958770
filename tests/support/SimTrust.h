#pragma once
// The browser engine's switch that trusts the marketplace simulator's test certificate and no
// other: Chromium's --ignore-certificate-errors-spki-list with the hash of the certificate's public
// key, as tools/marketsim/tls/spki-sha256.txt holds it (tests/with-test-env.sh gives the same).

#include <filesystem>
#include <fstream>
#include <string>

namespace kiboro::test {

// Empty when the hash cannot be read.
inline std::string SimCertificateTrustFlag() {
    // The source tree's root is two levels above the fixtures folder.
    const std::filesystem::path pinFile = std::filesystem::path(KIBORO_FIXTURES).parent_path().parent_path() /
                                          "tools/marketsim/tls/spki-sha256.txt";
    std::ifstream in(pinFile);
    std::string pin;
    if (!std::getline(in, pin) || pin.empty()) return {};
    return "--ignore-certificate-errors-spki-list=" + pin;
}

}  // namespace kiboro::test
