// Test support for the rig worker: a private configuration folder for rigcontrol.lua, a worker
// set-up over it, the status as the worker published it, and timings short enough that a test of
// a deadline takes a fraction of a second.
#pragma once

#include "worker/rig/rig_handle.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include <unistd.h>

namespace tessaron::app::testing::rig_worker {

using namespace std::chrono_literals;

class ConfigFolder {
  public:
    ConfigFolder()
        : m_path(std::filesystem::temp_directory_path() /
                 ("tessaron-rig-" + std::to_string(::getpid()) + "-" + test_name())) {
        std::filesystem::remove_all(m_path);
        std::filesystem::create_directories(m_path);
    }
    ~ConfigFolder() { std::filesystem::remove_all(m_path); }

    const std::filesystem::path& path() const { return m_path; }
    std::string file(const char* name) const { return (m_path / name).string(); }
    void write_script(const std::string& text) const { std::ofstream(m_path / "rigcontrol.lua") << text; }
    void touch(const char* name) const { std::ofstream(m_path / name) << ""; }
    std::string read(const char* name) const {
        std::ifstream in(m_path / name);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

  private:
    // The running test's name as one file name: a parameterised test's holds a slash.
    static std::string test_name() {
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace(name.begin(), name.end(), '/', '-');
        return name;
    }

    std::filesystem::path m_path;
};

inline RigWorkerSetup setup_for(const ConfigFolder& folder, std::map<std::string, std::string> ports) {
    RigWorkerSetup setup;
    setup.config_directory = folder.path();
    setup.lead_in = 100ms;
    setup.tail = 100ms;
    setup.band_plan = std::make_shared<const BandPlan>(built_in_band_plan());
    setup.ports = std::move(ports);
    return setup;
}

inline RigStatus status_of(const RigHandle& handle) {
    return handle.status->lock_ignoring_poison([](RigStatus& status) { return status; });
}

// Readiness, not timing: waits up to 30 s for `condition`.
inline bool eventually(const std::function<bool()>& condition) {
    for (int tries = 0; tries < 3000; ++tries) {
        if (condition()) {
            return true;
        }
        std::this_thread::sleep_for(10ms);
    }
    return condition();
}

inline bool reaches(const RigHandle& handle, RigState state) {
    return eventually([&] { return status_of(handle).state == state; });
}

inline std::string error_text_of(const RigHandle& handle) {
    const auto status = status_of(handle);
    return status.error ? to_string(*status.error) : "";
}

// A call deadline long beside the close bound, so that a closing worker's cut-off is what ends a
// loop; the rest short, with room for a loaded machine.
inline RigTimings quick_timings() {
    RigTimings timings;
    timings.call_deadline = 2s;
    timings.rigctld = RigctldTimeouts{.wait = 500ms, .transaction = 1500ms, .resolve = 500ms};
    timings.close_bound = 600ms;
    timings.grace = 200ms;
    return timings;
}

}  // namespace tessaron::app::testing::rig_worker
