#include "ui/side/radio_section.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "app/app.hpp"
#include "app/pump_workers.hpp"
#include "ui/testing/app_window.hpp"
#include "ui/testing/drawn_frame.hpp"
#include "ui/window/ui_fonts.hpp"

namespace tessaron::app {
namespace {

struct RadioSectionTest : ::testing::Test {
    void SetUp() override {
        // Called for every worker start, so `channel` and `status` always belong to the latest
        // worker. Both are null until the first start, and publish and sent must not be called
        // before it.
        harness.start_rig = [this](RigWorkerSetup) {
            RigHandle handle = testing::idle_rig_handle(RigState::Receiving);
            channel = handle.commands;
            status = handle.status;
            return handle;
        };
        app = harness.start();
        window.emplace(*app, show_radio_section, ImVec2(212.0f, 300.0f));
    }
    // The worker's status as it would publish it, copied in by the pump.
    void publish(RigState state, std::optional<RigReading> reading) {
        (void)status->lock([&](RigStatus& held) {
            held.state = state;
            held.reading = std::move(reading);
        });
        // The pump brings the status into the App and the frames redraw the items from it; without
        // both, the next check would see the old state.
        pump_workers(*app);
        window->frames();
    }
    // Empties the channel, so each call returns only the commands sent since the one before.
    std::vector<RigCommand> sent() {
        std::vector<RigCommand> commands;
        while (auto command = channel->try_receive()) {
            commands.push_back(std::move(*command));
        }
        return commands;
    }

    testing::AppHarness harness;
    std::unique_ptr<App> app;
    std::optional<testing::AppWindow> window;
    std::shared_ptr<base::Channel<RigCommand>> channel;
    std::shared_ptr<base::Slot<RigStatus>> status;
};

TEST_F(RadioSectionTest, ConnectStartsTheWorkerAndTheStepsFollowTheBandEdges) {
    window->frames();
    EXPECT_TRUE(window->item("radio-band")->disabled);
    EXPECT_TRUE(window->item("radio-reconnect")->disabled);
    ASSERT_TRUE(window->click("radio-connect"));
    EXPECT_TRUE(app->settings.rig.enabled);
    pump_workers(*app);
    ASSERT_TRUE(channel);

    // The built-in plan's 40m runs from 7,000,000 to 7,300,000 Hz in steps of 3,000.
    publish(RigState::Receiving, RigReading{"LSB", "40m", 7'000'000});
    EXPECT_FALSE(window->item("radio-band")->disabled);
    // At the lower edge a step down would give 6,997,000 Hz, outside the band, while a step up
    // gives 7,003,000.
    EXPECT_TRUE(window->item("radio-step-down")->disabled);
    ASSERT_FALSE(window->item("radio-step-up")->disabled);
    ASSERT_TRUE(window->click("radio-step-up"));
    EXPECT_EQ(sent(), (std::vector<RigCommand>{RigCommand::set_frequency(7'003'000)}));
    ASSERT_TRUE(window->click("radio-step-down"));  // disabled: nothing is sent
    EXPECT_TRUE(sent().empty());

    // This frequency has room on both sides, so only the transmitting state can be what disables
    // the step.
    publish(RigState::Transmitting, RigReading{"LSB", "40m", 7'100'000});
    EXPECT_TRUE(window->item("radio-step-up")->disabled);
    ASSERT_TRUE(window->click("radio-step-up"));
    EXPECT_TRUE(sent().empty());
}

TEST_F(RadioSectionTest, ChoosingABandSendsItsNameEvenWhenItIsTheCurrentOne) {
    app->settings.rig.enabled = true;
    pump_workers(*app);
    publish(RigState::Receiving, RigReading{"LSB", "40m", 7'100'000});
    const BandPlan& plan = *app->band_plan;
    // Looked up by name, so the test does not depend on where the plan lists the band.
    const auto forty = std::ranges::find(plan, std::string("40m"), &Band::name);
    ASSERT_NE(forty, plan.end());
    const std::string key = "radio-band-" + std::to_string(forty - plan.begin());
    // Nothing new is published between the rounds, so the reading says 40m both times and each
    // choice is of the current band.
    for (int time = 0; time < 2; ++time) {
        ASSERT_TRUE(window->click("radio-band"));
        ASSERT_TRUE(window->click(key));
        EXPECT_EQ(sent(), (std::vector<RigCommand>{RigCommand::change_band("40m")}));
    }
}

TEST_F(RadioSectionTest, ReconnectAfterAFailureReplacesTheWorker) {
    app->settings.rig.enabled = true;
    pump_workers(*app);
    // This copy keeps the first channel alive after its replacement, so it can be checked as
    // closed and its address cannot be reused by the second one.
    const auto first = channel;
    publish(RigState::Failed, std::nullopt);
    ASSERT_FALSE(window->item("radio-reconnect")->disabled);
    ASSERT_TRUE(window->click("radio-reconnect"));
    EXPECT_TRUE(first->closed());
    // The click alone drops the old worker; the new one comes with the next pump and reports
    // Receiving at once.
    EXPECT_EQ(app->rig_state, RigState::Disconnected);
    pump_workers(*app);
    EXPECT_NE(channel, first);
    EXPECT_EQ(app->rig_state, RigState::Receiving);
}

TEST_F(RadioSectionTest, EveryBandNameInTheListIsDrawnWholeInsideItsRow) {
    // The system's UI faces, whose digits start right at the pen, unlike the kit's own font's.
    window.emplace(*app, show_radio_section, ImVec2(212.0f, 300.0f),
                   find_ui_font_faces(PREFERRED_UI_FAMILIES));
    app->settings.rig.enabled = true;
    pump_workers(*app);
    publish(RigState::Receiving, RigReading{"LSB", "40m", 7'100'000});
    ASSERT_TRUE(window->click("radio-band"));
    window->frames();
    const auto first_row = window->item("radio-band-0");
    ASSERT_TRUE(first_row);
    std::size_t in_list = 0;
    for (const testing::DrawnGlyph& glyph : testing::drawn_glyphs()) {
        // Other windows draw glyphs as well; only those of the open drop-down are judged.
        if (!glyph.window.starts_with("##Combo")) {
            continue;
        }
        ++in_list;
        // The list clips at its padding: a glyph reaching left of that loses its left part, so
        // "80m" would read "30m".
        EXPECT_TRUE(glyph.whole) << "cut at " << glyph.min.x << "," << glyph.min.y;
        EXPECT_GE(glyph.min.x, glyph.clip.x);
        EXPECT_GE(glyph.min.x, first_row->min.x);
    }
    // Keeps the loop from passing with no glyphs seen. For a plan of 10 bands the floor is 3 * 10
    // / 2 = 15.
    EXPECT_GE(in_list, 3u * app->band_plan->size() / 2);  // most band names are three glyphs
}

}  // namespace
}  // namespace tessaron::app
