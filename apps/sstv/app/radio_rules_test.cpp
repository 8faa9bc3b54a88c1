#include "app/radio_rules.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "app/app.hpp"
#include "app/pump_workers.hpp"
#include "app/testing/app_harness.hpp"

namespace tessaron::app {
namespace {

// A plan with the single band "40m", whose step the caller chooses. The limits default to 7.0 and
// 7.3 MHz; rows about very large numbers widen them.
BandPlan one_band(BandValue step, std::uint64_t low = 7'000'000, std::uint64_t high = 7'300'000) {
    return BandPlan{Band{"40m", low, high, {{"step", std::move(step)}}}};
}

TEST(RadioControls, ReconnectOnlyAfterAFailureTuningOnlyWhileReceivingWithABand) {
    const BandPlan plan = one_band(std::int64_t{1'000});
    const struct {
        RigState state;
        bool with_plan;
        RadioControls expected;
    } cases[] = {
        {RigState::Disconnected, true, {false, false}}, {RigState::Connecting, true, {false, false}},
        {RigState::Receiving, true, {false, true}},     {RigState::Receiving, false, {false, false}},
        {RigState::Transmitting, true, {false, false}}, {RigState::Failed, true, {true, false}},
        {RigState::Failed, false, {true, false}},
    };
    for (const auto& c : cases) {
        // The empty plan shows that tuning needs a band, while reconnect after a failure does not.
        const RadioControls controls = radio_controls(c.state, c.with_plan ? plan : BandPlan{});
        EXPECT_EQ(controls.reconnect, c.expected.reconnect) << static_cast<int>(c.state) << c.with_plan;
        EXPECT_EQ(controls.tuning, c.expected.tuning) << static_cast<int>(c.state) << c.with_plan;
    }
}

TEST(RadioStep, IsCheckedAgainAtThePress) {
    // As the upper limit of a band it rules out the band edge as the reason for a refused step.
    const std::uint64_t top = std::numeric_limits<std::uint64_t>::max();
    const struct {
        const char* name;
        RigState state;
        BandPlan plan;
        std::optional<RigReading> reading;
        std::int64_t direction;
        // Nothing where the press must not send a frequency.
        std::optional<std::uint64_t> target;
    } cases[] = {
        {"up", RigState::Receiving, one_band(std::int64_t{1'000}), RigReading{"LSB", "40m", 7'100'000}, 1,
         7'101'000},
        {"down", RigState::Receiving, one_band(std::int64_t{1'000}), RigReading{"LSB", "40m", 7'100'000}, -1,
         7'099'000},
        {"onto the upper edge", RigState::Receiving, one_band(std::int64_t{1'000}),
         RigReading{"LSB", "40m", 7'299'000}, 1, 7'300'000},
        {"past the upper edge", RigState::Receiving, one_band(std::int64_t{1'000}),
         RigReading{"LSB", "40m", 7'299'500}, 1, std::nullopt},
        {"onto the lower edge", RigState::Receiving, one_band(std::int64_t{1'000}),
         RigReading{"LSB", "40m", 7'001'000}, -1, 7'000'000},
        {"past the lower edge", RigState::Receiving, one_band(std::int64_t{1'000}),
         RigReading{"LSB", "40m", 7'000'000}, -1, std::nullopt},
        {"step 0", RigState::Receiving, one_band(std::int64_t{0}), RigReading{"LSB", "40m", 7'100'000}, 1,
         std::nullopt},
        {"overflow", RigState::Receiving, one_band(std::numeric_limits<std::int64_t>::max(), 0, top),
         RigReading{"", "40m", 10}, 1, std::nullopt},
        {"beyond 63 bits", RigState::Receiving, one_band(std::int64_t{1}, 0, top),
         RigReading{"", "40m", top - 5}, -1, std::nullopt},
        {"no band name", RigState::Receiving, one_band(std::int64_t{1'000}),
         RigReading{"LSB", std::nullopt, 7'100'000}, 1, std::nullopt},
        {"no reading", RigState::Receiving, one_band(std::int64_t{1'000}), std::nullopt, 1, std::nullopt},
        {"connecting", RigState::Connecting, one_band(std::int64_t{1'000}),
         RigReading{"LSB", "40m", 7'100'000}, 1, std::nullopt},
        {"keyed", RigState::Transmitting, one_band(std::int64_t{1'000}), RigReading{"LSB", "40m", 7'100'000},
         1, std::nullopt},
        {"failed", RigState::Failed, one_band(std::int64_t{1'000}), RigReading{"LSB", "40m", 7'100'000}, 1,
         std::nullopt},
    };
    // Both edges belong to the band: 7299000 plus 1000 lands on 7300000 and is sent, but 7299500
    // plus 1000 gives 7300500 and is refused. In the overflow row, 10 plus the largest signed step
    // would fit an unsigned 64-bit value, yet no target is expected.
    for (const auto& c : cases) {
        EXPECT_EQ(step_target(c.state, c.plan, c.reading, c.direction), c.target) << c.name;
    }
}

// Trailing zeros stay, so the text keeps its three decimals for round frequencies too.
TEST(RadioFrequencyText, HasThreeDecimals) {
    EXPECT_EQ(megahertz_text(7'178'000), "7.178");
    EXPECT_EQ(megahertz_text(14'230'000), "14.230");
    EXPECT_EQ(megahertz_text(50'680'000), "50.680");
    EXPECT_EQ(megahertz_text(0), "0.000");
}

// An App whose rig worker has already failed when a test begins. The replaced starter counts its
// calls and keeps the channel of the handle it returned last.
struct ReconnectTest : ::testing::Test {
    void SetUp() override {
        // Must be set before harness.start(), which copies it into the App's services.
        harness.start_rig = [this](RigWorkerSetup) {
            ++starts;
            RigHandle handle = testing::idle_rig_handle(RigState::Failed);
            channel = handle.commands;
            return handle;
        };
        app = harness.start();
        // Rig control has to be on before the pump, which then calls the starter and takes over
        // the Failed state from its handle.
        app->settings.rig.enabled = true;
        pump_workers(*app);
    }

    testing::AppHarness harness;
    std::unique_ptr<App> app;
    std::shared_ptr<base::Channel<RigCommand>> channel;
    int starts = 0;
};

TEST_F(ReconnectTest, SendsUnkeyFirstWhenKeyedThenStartsAFreshWorker) {
    ASSERT_EQ(app->rig_state, RigState::Failed);
    app->output.keyed = true;
    // A copy of the shared pointer keeps the old channel readable after the App has dropped its
    // handle, and the next start overwrites the member.
    const auto first = channel;
    drop_rig_worker(*app);
    EXPECT_FALSE(app->output.keyed);
    EXPECT_FALSE(app->rig_handle);
    EXPECT_EQ(app->rig_state, RigState::Disconnected);
    EXPECT_FALSE(app->rig_error);
    EXPECT_TRUE(first->closed());
    // Reading the commands empties the channel, so this can be compared only once.
    EXPECT_EQ(testing::sent_commands(*first), (std::vector<RigCommandKind>{RigCommandKind::Unkey}));

    pump_workers(*app);
    EXPECT_EQ(starts, 2);  // rig control is still on
    EXPECT_NE(channel, first);
}

TEST_F(ReconnectTest, SendsNothingWhenNotKeyed) {
    const auto first = channel;
    drop_rig_worker(*app);
    EXPECT_TRUE(first->closed());
    EXPECT_TRUE(testing::sent_commands(*first).empty());
}

}  // namespace
}  // namespace tessaron::app
