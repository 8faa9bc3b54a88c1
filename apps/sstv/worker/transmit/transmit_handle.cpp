/*
 * Starts a worker thread and ties its life to a handle. The handle and the job share one stop
 * flag; destroying, joining or assigning over the handle sets it and then waits for the thread.
 */
#include "worker/transmit/transmit_handle.hpp"

#include <system_error>
#include <utility>

namespace tessaron::app {

template <class Job>
std::expected<TransmitHandle, AppError> TransmitHandle::start(Job job, void (*thread_main)(Job)) {
    // Copied before the job is moved into the thread, since the handle needs the same flag
    // afterwards.
    std::shared_ptr<std::atomic<bool>> stop = job.stop;
    if (!stop) {
        return std::unexpected(AppError::state_unavailable("transmit"));
    }
    try {
        std::thread thread(thread_main, std::move(job));
        return TransmitHandle(std::move(stop), std::move(thread));
    } catch (const std::system_error&) {
        return std::unexpected(AppError::state_unavailable("transmit"));
    }
}

std::expected<TransmitHandle, AppError> TransmitHandle::spawn_picture(TransmitJob job) {
    return start(std::move(job), transmit_thread_main);
}

std::expected<TransmitHandle, AppError> TransmitHandle::spawn_tone(ToneJob job) {
    return start(std::move(job), tone_thread_main);
}

TransmitHandle::TransmitHandle(std::shared_ptr<std::atomic<bool>> stop, std::thread thread)
    : m_stop(std::move(stop)), m_thread(std::move(thread)) {}

TransmitHandle& TransmitHandle::operator=(TransmitHandle&& other) noexcept {
    if (this != &other) {
        // Assigning to a std::thread that is still joinable calls std::terminate, so the old
        // worker must end first.
        join();
        m_stop = std::move(other.m_stop);
        m_thread = std::move(other.m_thread);
    }
    return *this;
}

TransmitHandle::~TransmitHandle() {
    join();
}

void TransmitHandle::request_stop() {
    // Null once the handle has been moved from.
    if (m_stop) {
        m_stop->store(true, std::memory_order_relaxed);
    }
}

void TransmitHandle::join() {
    request_stop();
    // False after an earlier join or a move, so repeated calls do nothing more.
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

}  // namespace tessaron::app
