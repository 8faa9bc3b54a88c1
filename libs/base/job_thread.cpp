#include "base/job_thread.hpp"

#include <condition_variable>
#include <mutex>
#include <utility>

namespace tessaron::base {

struct JobThread::Shared {
    std::string name;
    std::shared_ptr<std::atomic<bool>> stop = std::make_shared<std::atomic<bool>>(false);
    std::mutex mutex;
    std::condition_variable changed;
    std::function<void()> job;  // handed over, not yet taken
    bool busy = false;          // a job handed over has not been done yet

    void notify() {
        { std::lock_guard guard(mutex); }
        changed.notify_all();
    }

    void serve() {
        for (;;) {
            std::function<void()> taken;
            {
                std::unique_lock lock(mutex);
                changed.wait(lock, [this] { return job || stop->load(); });
                if (!job) {
                    return;
                }
                taken = std::exchange(job, nullptr);
            }
            call_guarded(name, taken, [] {});
            // The job's captures go on this thread, not on an owner that may have stopped waiting.
            taken = nullptr;
            {
                std::lock_guard guard(mutex);
                busy = false;
            }
            changed.notify_all();
        }
    }
};

std::expected<JobThread, std::error_code> JobThread::start(std::string name) {
    auto shared = std::make_shared<Shared>();
    shared->name = name;
    auto worker =
        WorkerHandle::start(WorkerSpec{std::move(name), shared->stop, [shared] { shared->notify(); }, {}},
                            [shared] { shared->serve(); });
    if (!worker) {
        return std::unexpected(worker.error());
    }
    return JobThread(std::move(shared), std::move(*worker));
}

JobThread::JobThread(std::shared_ptr<Shared> shared, WorkerHandle worker)
    : m_shared(std::move(shared)), m_worker(std::move(worker)) {}

JobThread::~JobThread() {
    if (m_stuck) {
        // Told to stop, it ends once its job is done; nobody waits for that. Otherwise dropping
        // the handle joins it.
        (void)m_worker.join_until(std::chrono::steady_clock::now());
    }
}

bool JobThread::run(std::function<void()> job, const std::function<bool()>& give_up) {
    if (m_stuck) {
        return false;
    }
    {
        std::lock_guard guard(m_shared->mutex);
        m_shared->job = std::move(job);
        m_shared->busy = true;
    }
    m_shared->changed.notify_all();
    std::unique_lock lock(m_shared->mutex);
    // Every job has one interval before `give_up` is first asked, so that an owner past its
    // deadline still sees a quick job done.
    while (!m_shared->changed.wait_for(lock, JOB_CHECK_INTERVAL, [this] { return !m_shared->busy; })) {
        lock.unlock();
        const bool giving_up = give_up();
        lock.lock();
        if (giving_up && m_shared->busy) {
            m_stuck = true;
            return false;
        }
    }
    return true;
}

}  // namespace tessaron::base
