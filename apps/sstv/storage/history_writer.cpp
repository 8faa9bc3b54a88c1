#include "storage/history_writer.hpp"

#include "base/thread_name.hpp"
#include "log.hpp"

#include <fmt/format.h>

#include <exception>
#include <system_error>

namespace tessaron::app {
namespace {

constexpr std::string_view THREAD_NAME = "tessaron-sstv-history";

void log_failure(std::string_view error) {
    write_log(fmt::format("failed to save receive history: {}", error));
}

// The thread's top: whatever the save throws (memory running out while encoding) is logged as a
// failed save instead of ending the process.
void history_thread_main(HistoryJob job, const std::shared_ptr<std::atomic<bool>>& finished) noexcept {
    try {
        base::set_current_thread_name(THREAD_NAME);
        run_history_job(std::move(job));
    } catch (const std::exception& error) {
        log_failure(error.what());
    } catch (...) {
        log_failure("unknown exception");
    }
    finished->store(true, std::memory_order_release);
}

}  // namespace

void run_history_job(HistoryJob job) {
    auto saved = save_history(job.directory, std::move(job.picture), job.format);
    if (!saved) {
        log_failure(saved.error());
    }
}

std::optional<HistoryWriter> HistoryWriter::start(HistoryJob job) {
    try {
        auto finished = std::make_shared<std::atomic<bool>>(false);
        std::thread thread(history_thread_main, std::move(job), finished);
        return HistoryWriter(std::move(thread), std::move(finished));
    } catch (const std::system_error&) {
        write_log("failed to start the receive history writer");
        return std::nullopt;
    }
}

HistoryWriter& HistoryWriter::operator=(HistoryWriter&& other) noexcept {
    if (this != &other) {
        join();
        m_thread = std::move(other.m_thread);
        m_finished = std::move(other.m_finished);
    }
    return *this;
}

HistoryWriter::~HistoryWriter() {
    join();
}

void HistoryWriter::join() {
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

}  // namespace tessaron::app
