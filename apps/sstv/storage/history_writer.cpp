#include "storage/history_writer.hpp"

#include "process/log.hpp"

#include <fmt/format.h>

namespace tessaron::app {
namespace {

void log_failure(std::string_view error) {
    write_log(fmt::format("failed to save receive history: {}", error));
}

}  // namespace

std::optional<std::string> run_history_job(HistoryJob job) {
    auto saved = save_history(job.directory, std::move(job.picture), job.format);
    if (!saved) {
        std::string text = to_string(saved.error());
        log_failure(text);
        return text;
    }
    return std::nullopt;
}

std::optional<HistoryWriter> HistoryWriter::start(HistoryJob job) {
    auto outcome = std::make_shared<Outcome>();
    base::WorkerSpec spec{
        "tessaron-sstv-history",
        std::make_shared<std::atomic<bool>>(false),  // never read: a save runs to its end
        nullptr,
        // Whatever escaped the save (memory running out while encoding) has gone to standard
        // error with the thread's name; the log keeps that the picture was lost.
        [outcome] {
            outcome->failure = "the writer stopped unexpectedly";
            log_failure(*outcome->failure);
            outcome->finished.store(true, std::memory_order_release);
        },
    };
    auto handle = base::WorkerHandle::start(std::move(spec), [job = std::move(job), outcome]() mutable {
        outcome->failure = run_history_job(std::move(job));
        outcome->finished.store(true, std::memory_order_release);
    });
    if (!handle) {
        write_log("failed to start the receive history writer");
        return std::nullopt;
    }
    return HistoryWriter(std::move(*handle), std::move(outcome));
}

}  // namespace tessaron::app
