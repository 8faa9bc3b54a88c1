/*
 * Puts a picture or tone job on a thread of its own through one shared template, so both workers
 * start and report a fault in the same way.
 */
#include "worker/transmit/transmit_spawn.hpp"

#include <memory>
#include <string_view>
#include <utility>

namespace tessaron::app {
namespace {

template <class Job>
[[nodiscard]] std::expected<base::WorkerHandle, AppError> spawn(std::string_view name, Job job,
                                                                void (*work)(Job)) {
    // Status and stop flag are copied before the job is moved away below; on_failure can then
    // still record Failed.
    std::shared_ptr<TransmitStatusSlot> status = job.status;
    std::shared_ptr<std::atomic<bool>> stop = job.stop;
    auto on_failure = [status] {
        if (status) {
            record_failure(*status, AppError::state_unavailable("transmit"));
        }
    };
    // The shared_ptr keeps the closure copyable whatever the job's members allow. The job is moved
    // out, so the body can run once.
    auto body = [job = std::make_shared<Job>(std::move(job)), work]() mutable { work(std::move(*job)); };
    auto handle = base::WorkerHandle::start(
        base::WorkerSpec{
            .name = std::string(name), .stop = std::move(stop), .wake = {}, .on_failure = on_failure},
        std::move(body));
    if (!handle) {
        return std::unexpected(AppError::state_unavailable("transmit"));
    }
    return std::move(*handle);
}

}  // namespace

std::expected<base::WorkerHandle, AppError> spawn_picture_worker(TransmitJob job) {
    return spawn(TRANSMIT_THREAD_NAME, std::move(job), transmit_picture);
}

std::expected<base::WorkerHandle, AppError> spawn_tone_worker(ToneJob job) {
    return spawn(TONE_THREAD_NAME, std::move(job), send_tone);
}

}  // namespace tessaron::app
