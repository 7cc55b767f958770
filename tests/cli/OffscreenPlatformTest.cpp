// The platform choice of the commands without a window, through the process environment.
#include "cli/OffscreenPlatform.h"

#include <gtest/gtest.h>
#include <QByteArray>
#include <QtGlobal>

#include <array>
#include <optional>

namespace kiboro {
namespace {

// Saved_ keeps the value of kVariables[i] at index i, so both loops must walk this list in the
// same order. A further variable set by a case has to be added here, or its value would leak into
// later tests.
constexpr std::array<const char*, 3> kVariables = {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"};

struct PlatformCase {
    const char* name;
    const char* platform;  // nullptr: not set
    const char* display;
    const char* wayland;
    const char* chosen;  // QT_QPA_PLATFORM afterwards; nullptr: still not set
};

class OffscreenPlatformTest : public testing::TestWithParam<PlatformCase> {
  protected:
    // The test runner's own environment comes back afterwards.
    void SetUp() override {
        for (std::size_t i = 0; i < kVariables.size(); ++i) {
            // qgetenv gives an empty array both for an unset variable and for one set to nothing.
            // The check keeps them apart: an unset one stays nullopt, and TearDown unsets it
            // again.
            if (qEnvironmentVariableIsSet(kVariables[i])) Saved_[i] = qgetenv(kVariables[i]);
        }
    }
    void TearDown() override {
        for (std::size_t i = 0; i < kVariables.size(); ++i) Set(kVariables[i], Saved_[i]);
    }
    static void Set(const char* name, const std::optional<QByteArray>& value) {
        if (value) {
            qputenv(name, *value);
        } else {
            qunsetenv(name);
        }
    }
    // nullptr becomes nullopt, which Set turns into an unset variable, while "" becomes an empty
    // value that is set. EmptyDisplaysCountAsNone needs that difference.
    static std::optional<QByteArray> From(const char* value) {
        return value ? std::optional<QByteArray>(value) : std::nullopt;
    }

  private:
    std::array<std::optional<QByteArray>, kVariables.size()> Saved_;
};

TEST_P(OffscreenPlatformTest, ChoosesOffscreenOnlyWithoutADisplay) {
    const PlatformCase& c = GetParam();
    Set("QT_QPA_PLATFORM", From(c.platform));
    Set("DISPLAY", From(c.display));
    Set("WAYLAND_DISPLAY", From(c.wayland));
    UseOffscreenWithoutDisplay();
    if (c.chosen) {
        EXPECT_EQ(qgetenv("QT_QPA_PLATFORM"), QByteArray(c.chosen));
    } else {
        // Comparing with an empty value would also pass for a variable set to nothing, so the test
        // asks whether it is set at all.
        EXPECT_FALSE(qEnvironmentVariableIsSet("QT_QPA_PLATFORM"));
    }
}

// The name of each case becomes part of the test name, so it must be unique and hold only letters
// and digits.
INSTANTIATE_TEST_SUITE_P(
    Environments, OffscreenPlatformTest,
    testing::Values(PlatformCase{"NoDisplayAtAll", nullptr, nullptr, nullptr, "offscreen"},
                    PlatformCase{"EmptyDisplaysCountAsNone", nullptr, "", "", "offscreen"},
                    PlatformCase{"X11Display", nullptr, ":0", nullptr, nullptr},
                    PlatformCase{"WaylandDisplay", nullptr, nullptr, "wayland-0", nullptr},
                    PlatformCase{"ChosenPlatformStandsWithoutADisplay", "minimal", nullptr, nullptr,
                                 "minimal"},
                    PlatformCase{"ChosenPlatformStandsWithADisplay", "xcb", ":0", nullptr, "xcb"}),
    [](const testing::TestParamInfo<PlatformCase>& info) { return info.param.name; });

}  // namespace
}  // namespace kiboro
