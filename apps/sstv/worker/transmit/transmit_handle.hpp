// Ownership of a running picture or tune worker: the only way to reach its thread. Dropping the
// handle sets the worker's stop flag and joins the thread, so no worker outlives its owner.
#pragma once

#include "app_error.hpp"
#include "worker/transmit/tone_worker.hpp"
#include "worker/transmit/transmit_worker.hpp"

#include <atomic>
#include <expected>
#include <memory>
#include <thread>

namespace tessaron::app {

class TransmitHandle {
  public:
    // Starts "tessaron-sstv-transmit" with the job. When no thread can be started the job is
    // dropped (its writer with it) and the error is "transmit state is unavailable".
    static std::expected<TransmitHandle, AppError> spawn_picture(TransmitJob job);
    // Starts "tessaron-sstv-tune" with the job, as spawn_picture.
    static std::expected<TransmitHandle, AppError> spawn_tone(ToneJob job);

    TransmitHandle(TransmitHandle&&) noexcept = default;
    TransmitHandle& operator=(TransmitHandle&& other) noexcept;
    ~TransmitHandle();

    // Asks the worker to stop; it ends within one 2 ms pause or one chunk.
    void request_stop();
    // Stops the worker and waits for its thread to end.
    void join();

  private:
    TransmitHandle(std::shared_ptr<std::atomic<bool>> stop, std::thread thread);

    template <class Job>
    static std::expected<TransmitHandle, AppError> start(Job job, void (*thread_main)(Job));

    std::shared_ptr<std::atomic<bool>> m_stop;
    std::thread m_thread;
};

}  // namespace tessaron::app
