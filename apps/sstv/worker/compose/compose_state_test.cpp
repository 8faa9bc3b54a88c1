/*
 * Checks each ending of request_compose by looking at what it leaves in the state, the mailbox and
 * the result slot. An idle worker stands in for the compose thread, so a posted request stays
 * where the test can take it out. The tests seed fields with old values first, which makes a
 * cleared field distinguishable from one that was never touched. The rounding of compose_minute is
 * covered on its own at the end.
 */
#include "worker/compose/compose_state.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "worker/compose/testing/app_fields.hpp"

namespace tessaron::app {
namespace {

using testing::AppFields;

// One entry in each list, both selected by index 0. The two revisions differ, so a mix-up between
// them would show in the request.
LibraryState selected_libraries() {
    LibraryState libraries;
    libraries.template_list = {{"card.kdl", "", "/t/card.kdl"}};
    libraries.stock_list = {{"sea.png", "640×480", "/s/sea.png"}};
    libraries.template_selection = 0;
    libraries.stock_selection = 0;
    libraries.template_revision = 4;
    libraries.stock_revision = 7;
    return libraries;
}

// A compose state whose worker never takes a request, so the mailbox can be looked into.
ComposeState state_with_idle_worker() {
    ComposeState state;
    // The lambda holds its own reference to the flag, which therefore lives as long as the loop
    // reads it.
    auto stop = std::make_shared<std::atomic<bool>>(false);
    auto worker = base::WorkerHandle::start({"tessaron-test-idle", stop, {}, {}}, [stop] {
        while (!stop->load()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    EXPECT_TRUE(worker.has_value());
    state.worker.emplace(std::move(*worker));
    return state;
}

std::optional<ComposeResult> take_result(ComposeState& state) {
    // Taking the result empties the slot, so a second call finds nothing until another result is
    // stored.
    return state.results->lock_ignoring_poison(
        [](std::optional<ComposeResult>& held) { return std::exchange(held, std::nullopt); });
}

TEST(ComposeState, PostsOnlyTheNewestRequestWithEverythingTheFrameDependsOn) {
    ComposeState state = state_with_idle_worker();
    const LibraryState libraries = selected_libraries();
    AppFields fields;
    std::optional<std::string> last_error = "an old failure";
    state.frame = std::make_shared<const sstv::RgbPicture>(sstv::RgbPicture::black(320, 256));
    state.uses_timestamp = state.uses_radio = true;

    request_compose(state, libraries, fields.inputs(), last_error);
    // Changing one field between the two calls shows which of the two requests the mailbox kept.
    fields.contact_callsign = "K1ABC";
    request_compose(state, libraries, fields.inputs(), last_error);

    EXPECT_EQ(state.generation, 2u);
    EXPECT_TRUE(state.in_flight);
    EXPECT_EQ(state.frame, nullptr);
    EXPECT_FALSE(last_error.has_value());
    EXPECT_FALSE(state.uses_timestamp);
    EXPECT_FALSE(state.uses_radio);
    EXPECT_EQ(state.radio_snapshot, fields.rig_reading);
    const std::optional<ComposeRequest> request = state.mailbox->take_waiting();
    ASSERT_TRUE(request.has_value());
    // The first take emptied the mailbox; a second request here would mean that the older one had
    // been queued instead of replaced.
    EXPECT_FALSE(state.mailbox->take_waiting().has_value());
    EXPECT_EQ(request->generation, 2u);
    EXPECT_EQ(request->contact_callsign, "K1ABC");
    EXPECT_EQ(request->template_path, "/t/card.kdl");
    EXPECT_EQ(request->stock_path, "/s/sea.png");
    EXPECT_EQ(request->assets_folder, "/data/assets");
    EXPECT_EQ(request->template_revision, 4u);
    EXPECT_EQ(request->stock_revision, 7u);
    EXPECT_EQ(request->radio, fields.rig_reading);
    EXPECT_EQ(request->received_picture, fields.received_picture);  // shared, not copied
    EXPECT_EQ(request->received_at.unix_seconds, 1'735'754'645);
    EXPECT_EQ(request->custom_variables, fields.custom_variables);
    EXPECT_EQ(request->transmit_mode, sstv::SstvMode::Martin1);
    // With a worker present, request_compose leaves the slot alone; an entry here would mean that
    // the failure branch had run as well.
    EXPECT_EQ(take_result(state), std::nullopt);
}

TEST(ComposeState, HoldsTheRequestWhileATransmissionIsUnderWay) {
    for (const TransmitPhase phase :
         {TransmitPhase::Preparing, TransmitPhase::Sounding, TransmitPhase::Written}) {
        ComposeState state = state_with_idle_worker();
        AppFields fields;
        fields.phase = phase;
        fields.rig_reading = RigReading{"FM", std::nullopt, 145'500'000};  // a band of none stays none
        std::optional<std::string> last_error = "shown";
        state.uses_radio = true;
        request_compose(state, selected_libraries(), fields.inputs(), last_error);
        EXPECT_TRUE(state.pending);
        // A held request uses up no generation, so a result already on its way would still count
        // as the latest.
        EXPECT_EQ(state.generation, 0u);
        EXPECT_FALSE(state.in_flight);
        EXPECT_FALSE(state.uses_radio);
        // The reading is recorded even though nothing was posted, because the snapshot is taken
        // before the transmit phase is looked at.
        EXPECT_EQ(state.radio_snapshot, fields.rig_reading);
        EXPECT_FALSE(state.radio_snapshot->band.has_value());
        EXPECT_EQ(last_error, "shown");
        EXPECT_FALSE(state.mailbox->take_waiting().has_value());
    }
}

TEST(ComposeState, WithoutBothSelectionsDropsTheFrameAndSendsNothing) {
    const auto no_template = [](LibraryState& libraries) { libraries.template_selection.reset(); };
    // Index 1 in a list of one entry fails the bounds check (1 < 1 is false) and is treated like
    // no selection.
    const auto stale_stock = [](LibraryState& libraries) { libraries.stock_selection = 1; };
    const auto empty_lists = [](LibraryState& libraries) {
        libraries.template_list.clear();
        libraries.stock_list.clear();
    };
    // The list's element type is deduced from the first element alone, so that one spells out
    // std::function; the braces let the other two lambdas convert to it.
    for (const auto& change :
         {std::function<void(LibraryState&)>(no_template), {stale_stock}, {empty_lists}}) {
        ComposeState state = state_with_idle_worker();
        LibraryState libraries = selected_libraries();
        change(libraries);
        AppFields fields;
        fields.rig_reading.reset();
        std::optional<std::string> last_error = "shown";
        state.frame = std::make_shared<const sstv::RgbPicture>(sstv::RgbPicture::black(320, 256));
        // Starting from 5 shows that the counter is neither raised nor reset when the request is
        // dropped.
        state.generation = 5;
        request_compose(state, libraries, fields.inputs(), last_error);
        EXPECT_EQ(state.frame, nullptr);
        EXPECT_EQ(state.generation, 5u);
        EXPECT_FALSE(state.in_flight);
        EXPECT_FALSE(state.radio_snapshot.has_value());
        EXPECT_EQ(last_error, "shown");
        EXPECT_FALSE(state.mailbox->take_waiting().has_value());
    }
}

TEST(ComposeState, WithoutAWorkerTheRequestIsAnsweredAtOnce) {
    // A default state has a mailbox and a slot but no worker, which is the case of a compose
    // thread that could not start.
    ComposeState state;
    AppFields fields;
    std::optional<std::string> last_error;
    request_compose(state, selected_libraries(), fields.inputs(), last_error);
    const std::optional<ComposeResult> result = take_result(state);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->generation, 1u);
    EXPECT_EQ(result->outcome, std::unexpected(std::string("composition state is unavailable")));
    EXPECT_FALSE(result->uses_timestamp);
    EXPECT_FALSE(result->uses_radio);
    EXPECT_FALSE(state.mailbox->take_waiting().has_value());

    // The slot is marked after the first result was taken, so generation 2 can only come from a
    // store made into the marked slot.
    state.results->mark_unavailable();  // a poisoned slot is used as it is
    request_compose(state, selected_libraries(), fields.inputs(), last_error);
    EXPECT_EQ(take_result(state)->generation, 2u);
}

TEST(ComposeState, MinutesRoundTowardMinusInfinity) {
    // The pairs sit on both sides of a minute boundary. For 1'765'802'099 the division gives
    // 29'430'034 with remainder 59, and one second later the next minute begins.
    const std::pair<std::int64_t, std::int64_t> cases[] = {
        {0, 0},
        {59, 0},
        {60, 1},
        {-1, -1},
        {-60, -1},
        {-61, -2},
        {1'765'802'099, 29'430'034},  // 12:34:59 UTC
        {1'765'802'100, 29'430'035},  // 12:35:00 UTC
    };
    for (const auto& [seconds, minute] : cases) {
        EXPECT_EQ(compose_minute(seconds), minute) << seconds;
    }
}

}  // namespace
}  // namespace tessaron::app
