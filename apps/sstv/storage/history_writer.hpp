// The "tessaron-sstv-history" threads: one per received picture to keep, each saving its picture
// and ending. A failure goes to the log only; nothing reaches the window.
#pragma once

#include "base/worker_handle.hpp"
#include "storage/history.hpp"

#include <atomic>
#include <memory>
#include <optional>

namespace tessaron::app {

// Saves the job's picture; on failure writes "failed to save receive history: {}" to the log.
void run_history_job(HistoryJob job);

// The App's hold on one history thread. Nothing cancels a save: dropping the writer waits for
// the thread, so the program waits at exit for pictures still being written. Made and dropped
// on the UI thread.
class HistoryWriter {
  public:
    // Starts the thread with `job`; when the system refuses a thread, logs "failed to start the
    // receive history writer" and returns nothing, and the picture is not saved.
    static std::optional<HistoryWriter> start(HistoryJob job);

    // Whether the thread has done its work, so dropping the writer will not wait.
    bool finished() const { return m_finished->load(std::memory_order_acquire); }

  private:
    HistoryWriter(base::WorkerHandle handle, std::shared_ptr<std::atomic<bool>> finished)
        : m_handle(std::move(handle)), m_finished(std::move(finished)) {}

    base::WorkerHandle m_handle;
    std::shared_ptr<std::atomic<bool>> m_finished;
};

}  // namespace tessaron::app
