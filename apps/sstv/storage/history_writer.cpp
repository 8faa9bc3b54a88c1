#include "storage/history_writer.hpp"

#include "log.hpp"

#include <fmt/format.h>

namespace tessaron::app {
namespace {

void log_failure(std::string_view error) {
    write_log(fmt::format("failed to save receive history: {}", error));
}

}  // namespace

void run_history_job(HistoryJob job) {
    auto saved = save_history(job.directory, std::move(job.picture), job.format);
    if (!saved) {
        log_failure(saved.error());
    }
}

std::optional<HistoryWriter> HistoryWriter::start(HistoryJob job) {
    auto finished = std::make_shared<std::atomic<bool>>(false);
    base::WorkerSpec spec{
        "tessaron-sstv-history",
        std::make_shared<std::atomic<bool>>(false),  // never read: a save runs to its end
        nullptr,
        // Whatever escaped the save (memory running out while encoding) has gone to standard
        // error with the thread's name; the log keeps that the picture was lost.
        [finished] {
            log_failure("the writer stopped unexpectedly");
            finished->store(true, std::memory_order_release);
        },
    };
    auto handle = base::WorkerHandle::start(std::move(spec), [job = std::move(job), finished]() mutable {
        run_history_job(std::move(job));
        finished->store(true, std::memory_order_release);
    });
    if (!handle) {
        write_log("failed to start the receive history writer");
        return std::nullopt;
    }
    return HistoryWriter(std::move(*handle), std::move(finished));
}

}  // namespace tessaron::app
