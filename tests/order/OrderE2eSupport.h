#pragma once
// Shared by the end-to-end order tests: a simulator, a settings file in a folder of its own, and
// the endpoints that point at the simulator.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "MarketSim.h"
#include "core/AppSettings.h"
#include "core/Clock.h"
#include "core/Endpoints.h"
#include "text/Cp932.h"

namespace kiboro::test {

class OrderE2eBase : public ::testing::Test {
  protected:
    explicit OrderE2eBase(MarketSim::Config config = {}) : sim_(std::move(config)) {}

    void SetUp() override {
        ASSERT_EQ(sim_.Start(), "");
        endpoints_ = DefaultEndpoints();
        ASSERT_FALSE(LoadEndpoints(sim_.EndpointsPath(), endpoints_).has_value());
        dir_ = sim_.Folder() / "profile";
        std::filesystem::create_directories(dir_);
        settingsPath_ = dir_ / "kiboro.dat";
        settings_.UserID = "test-user";
        settings_.Password = "test-pass";
        settings_.UseQuickOrder = 0;
    }
    void TearDown() override { sim_.ReleaseHeld(); }

    // An order of the simulator's item at path (on site "item" or "books"), secondsAhead from now.
    OrderItem Order(const std::string& site, const std::string& path, const std::string& id, int secondsAhead,
                    int count = 1) const {
        OrderItem item;
        item.ID = id;
        item.URL = sim_.Url(site, path);
        item.Name = "item " + id;
        item.OrderCnt = count;
        item.OrderTime = SystemClock().Now() + secondsAhead;
        return item;
    }

    void WriteSettings() {
        const FixedLayout layout(settings_);
        ASSERT_FALSE(
            StoreSettings(settingsPath_, StoreMode::FullRewrite, settings_, table_, layout).has_value());
    }

    static std::string Sjis(const char* utf8) { return Utf8ToCp932(utf8); }

    // The basket form requests that reached the simulator.
    std::vector<marketsim::JsonValue> BasketForms() const { return sim_.Requests("basket-form"); }

    MarketSim sim_;
    Endpoints endpoints_;
    std::filesystem::path dir_;
    std::filesystem::path settingsPath_;
    AppSettings settings_;
    OrderTable table_;
};

}  // namespace kiboro::test
