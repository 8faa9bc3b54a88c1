// The "tessaron-sstv-history" threads: one per received picture to keep, each saving its picture
// and ending. A failure goes to the log, and the writer holds it for the status bar.
#pragma once

#include "base/worker_handle.hpp"
#include "storage/history.hpp"

#include <atomic>
#include <memory>
#include <optional>
#include <string>

namespace tessaron::app {

// Saves the job's picture; on failure writes "failed to save receive history: {}" to the log.
// Returns the save's error text, none when the picture was saved.
std::optional<std::string> run_history_job(HistoryJob job);

// The App's hold on one history thread. Nothing cancels a save: dropping the writer waits for
// the thread, so the program waits at exit for pictures still being written. Made, asked and
// dropped on the UI thread.
class HistoryWriter {
  public:
    // Starts the thread with `job`; when the system refuses a thread, logs "failed to start the
    // receive history writer" and returns nothing, and the picture is not saved.
    static std::optional<HistoryWriter> start(HistoryJob job);

    // Whether the thread has done its work, so dropping the writer will not wait.
    bool finished() const { return m_outcome->finished.load(std::memory_order_acquire); }

    // Once finished: why the picture was not saved, none when it was.
    const std::optional<std::string>& failure() const { return m_outcome->failure; }

  private:
    // Written by the thread: `failure` first, then `finished` with release order.
    struct Outcome {
        std::optional<std::string> failure;
        std::atomic<bool> finished{false};
    };

    HistoryWriter(base::WorkerHandle handle, std::shared_ptr<Outcome> outcome)
        : m_handle(std::move(handle)), m_outcome(std::move(outcome)) {}

    base::WorkerHandle m_handle;
    std::shared_ptr<Outcome> m_outcome;
};

}  // namespace tessaron::app
