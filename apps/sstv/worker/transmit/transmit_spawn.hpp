// Starting the picture and tune workers on their own threads, each owned by a base::WorkerHandle:
// dropping the handle sets the job's stop flag and joins the thread, so no worker outlives its owner.
#pragma once

#include "base/worker_handle.hpp"
#include "values/app_error.hpp"
#include "worker/transmit/tone_worker.hpp"
#include "worker/transmit/transmit_worker.hpp"

#include <expected>

namespace tessaron::app {

// Starts "tessaron-sstv-transmit" running transmit_picture. A broken invariant inside ends the
// worker with Failed ("transmit state is unavailable") and its text on standard error. When no
// thread can be started, or the job lacks its stop flag, the job is dropped (its writer with it)
// and the error is "transmit state is unavailable".
[[nodiscard]] std::expected<base::WorkerHandle, AppError> spawn_picture_worker(TransmitJob job);

// Starts "tessaron-sstv-tune" running send_tone, as spawn_picture_worker.
[[nodiscard]] std::expected<base::WorkerHandle, AppError> spawn_tone_worker(ToneJob job);

}  // namespace tessaron::app
