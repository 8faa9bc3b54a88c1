// A thread that does jobs one at a time for an owner that may stop waiting for one. The owner hands
// a job over and waits until it is done or until it gives up on it; a job given up on leaves the
// thread stuck: it takes no further job, and dropping it leaves it behind to finish alone. A job
// may therefore use only what it shares ownership of, never the owner's stack.
#pragma once

#include "base/worker_handle.hpp"

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <system_error>

namespace tessaron::base {

// How often a waiting owner is asked whether it gives up.
inline constexpr std::chrono::milliseconds JOB_CHECK_INTERVAL{20};

class JobThread {
  public:
    // Starts the thread `name`; the system's refusal to start one.
    [[nodiscard]] static std::expected<JobThread, std::error_code> start(std::string name);

    JobThread(JobThread&&) noexcept = default;
    JobThread& operator=(JobThread&&) = delete;
    // Ends an idle thread and joins it; a stuck one is left behind at once.
    ~JobThread();

    // Runs `job` on the thread and waits for it, asking `give_up` every JOB_CHECK_INTERVAL while
    // it is not done. True when the job was done; false when `give_up` answered true first, which
    // leaves the thread stuck, or when it was stuck already (the job is then dropped unrun).
    // Something `job` throws is written to standard error and counts as done. Owner's thread only.
    bool run(std::function<void()> job, const std::function<bool()>& give_up);

    // Whether a job was given up on.
    bool stuck() const { return m_stuck; }

  private:
    struct Shared;

    JobThread(std::shared_ptr<Shared> shared, WorkerHandle worker);

    std::shared_ptr<Shared> m_shared;
    WorkerHandle m_worker;
    bool m_stuck = false;
};

}  // namespace tessaron::base
