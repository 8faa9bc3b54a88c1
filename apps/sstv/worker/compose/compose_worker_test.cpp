/*
 * Drives the compose loop through a real mailbox and result slot, first by calling the bare thread
 * body, then through start_compose_worker and its state. Requests go in by post or
 * request_compose, and results come out by emptying the slot again and again until the wanted one
 * is there. A result repeats the generation of its request, which is how a test tells its answer
 * from an earlier one. A test that runs compose_worker itself has to end the loop through
 * shut_down.
 */
#include "worker/compose/compose_worker.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "base/testing/eventually.hpp"
#include "worker/compose/testing/app_fields.hpp"
#include "worker/compose/testing/compose_scene.hpp"

namespace tessaron::app {
namespace {

using base::testing::eventually;
using testing::ComposeScene;

// As the worker handle stops the thread.
void shut_down(ComposeMailbox& mailbox) {
    // The flag goes up before the wake, so a worker roused by wake() already finds it set; the
    // other way round it could look too early and wait again.
    mailbox.shutdown_flag().store(true);
    mailbox.wake();
}

std::optional<ComposeResult> take_result(ComposeResultSlot& results) {
    // The exchange leaves the slot empty, so a result is seen once and a second take gives nullopt
    // until the worker stores another.
    return results.lock_ignoring_poison(
        [](std::optional<ComposeResult>& held) { return std::exchange(held, std::nullopt); });
}

// Waits for the result of `generation`, dropping older ones on the way as the application does.
std::optional<ComposeResult> result_of(ComposeResultSlot& results, std::uint64_t generation) {
    std::optional<ComposeResult> found;
    const bool arrived = eventually([&] {
        std::optional<ComposeResult> taken = take_result(results);
        // A result of another generation is already out of the slot and is dropped with `taken`;
        // the polling then goes on.
        if (taken && taken->generation == generation) {
            found = std::move(taken);
        }
        return found.has_value();
    });
    EXPECT_TRUE(arrived) << "no result for generation " << generation;
    return found;
}

TEST(ComposeWorker, ComposesOnlyTheNewestWaitingRequest) {
    ComposeScene scene;
    ComposeMailbox mailbox;
    ComposeResultSlot results;
    // Both requests are posted before the thread exists, so no timing can let the worker take
    // generation 1 on its own.
    mailbox.post(scene.request(1));
    mailbox.post(scene.request(2));
    std::thread worker([&] { compose_worker(mailbox, results); });
    std::vector<std::uint64_t> generations;
    ASSERT_TRUE(eventually([&] {
        if (std::optional<ComposeResult> taken = take_result(results)) {
            generations.push_back(taken->generation);
            EXPECT_TRUE(taken->outcome.has_value()) << taken->outcome.error();
        }
        return !generations.empty();
    }));
    // Joining before the checks rules out a late store, so the empty slot below proves that
    // generation 1 gave no result.
    shut_down(mailbox);
    worker.join();
    EXPECT_EQ(generations, std::vector<std::uint64_t>{2});
    EXPECT_EQ(take_result(results), std::nullopt);
}

TEST(ComposeWorker, ShutdownDropsAWaitingRequest) {
    ComposeScene scene;
    ComposeMailbox mailbox;
    ComposeResultSlot results;
    mailbox.post(scene.request(1));
    shut_down(mailbox);
    compose_worker(mailbox, results);  // returns at once, on this thread
    EXPECT_EQ(take_result(results), std::nullopt);
}

TEST(ComposeWorker, BadInputNeverEndsTheWorker) {
    ComposeScene scene;
    scene.write_template(
        "text \"${station.callsign}\" {\n    font family=\"DejaVu Sans\" size=(fh)10 weight=400\n"
        "    fill color=\"#ffffff\"\n    position x=(fw)5 y=(fh)5\n}\n");
    ComposeState state = start_compose_worker();
    ASSERT_TRUE(state.worker.has_value());

    ComposeRequest control = scene.request(1);
    // XML 1.0 forbids the character U+0001, so the fault shows up in the SVG made from the
    // template, not in the template.
    control.station_callsign = "JA1\x01";
    state.mailbox->post(std::move(control));
    const auto refused = result_of(*state.results, 1);
    ASSERT_TRUE(refused.has_value());
    ASSERT_FALSE(refused->outcome.has_value());
    EXPECT_TRUE(refused->outcome.error().starts_with("generated SVG is invalid: "))
        << refused->outcome.error();

    // Posted only after result 1 has arrived, since a newer request would otherwise replace the
    // one still waiting.
    state.mailbox->post(scene.request(2));
    const auto composed = result_of(*state.results, 2);
    ASSERT_TRUE(composed.has_value());
    ASSERT_TRUE(composed->outcome.has_value()) << composed->outcome.error();
    EXPECT_EQ((*composed->outcome)->size(), (sstv::ImageSize{320, 256}));
}

TEST(ComposeWorker, ARequestPostedThroughTheStateIsAnswered) {
    ComposeScene scene;
    LibraryState libraries;
    libraries.template_list = {{"card.kdl", "", scene.template_path()}};
    libraries.stock_list = {{"blue.png", "640×480", scene.stock_path()}};
    libraries.template_selection = 0;
    libraries.stock_selection = 0;
    testing::AppFields fields;
    fields.assets_folder = scene.assets_folder();
    fields.transmit_mode = sstv::SstvMode::Robot36;
    fields.phase = TransmitPhase::Complete;
    std::optional<std::string> last_error;
    ComposeState state = start_compose_worker();
    request_compose(state, libraries, fields.inputs(), last_error);
    // The test picks no generation itself; it waits for the one the state holds after
    // request_compose.
    const auto result = result_of(*state.results, state.generation);
    ASSERT_TRUE(result.has_value());
    ASSERT_TRUE(result->outcome.has_value()) << result->outcome.error();
    EXPECT_EQ((*result->outcome)->size(), (sstv::ImageSize{320, 240}));
    // Dropping the state shuts the thread down and joins it.
}

}  // namespace
}  // namespace tessaron::app
