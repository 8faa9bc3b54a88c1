// Test helpers for start-up and the desktop actions: a scratch folder removed afterwards, whole
// files read and written, environment variables set for one test, and the program binary run
// with an environment of the test's choosing.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tessaron::app::testing {

class ScratchFolder {
  public:
    ScratchFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "tessaron-app-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("could not create a scratch folder");
        }
        m_path = pattern;
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }

    const std::filesystem::path& path() const { return m_path; }

    // The names of the folder's entries, sorted.
    std::vector<std::string> entries() const { return entries_of(m_path); }

    static std::vector<std::string> entries_of(const std::filesystem::path& folder) {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

  private:
    std::filesystem::path m_path;
};

inline std::string read_file(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

inline void write_file(const std::filesystem::path& path, std::string_view content) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

// Sets (or, given none, removes) one environment variable of this process until it goes.
class ScopedVariable {
  public:
    ScopedVariable(std::string name, const std::optional<std::string>& value) : m_name(std::move(name)) {
        if (const char* old = std::getenv(m_name.c_str())) {
            m_old = old;
        }
        set(value);
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;
    ~ScopedVariable() { set(m_old); }

  private:
    void set(const std::optional<std::string>& value) {
        if (value) {
            ::setenv(m_name.c_str(), value->c_str(), 1);
        } else {
            ::unsetenv(m_name.c_str());
        }
    }

    std::string m_name;
    std::optional<std::string> m_old;
};

struct ProgramRun {
    int status = -1;  // exit status, -1 when the program did not exit normally
    std::string standard_output;
    std::string standard_error;
};

// The program binary started with exactly `environment`, its output caught in files inside
// `scratch`, or its standard error on the descriptor `standard_error` when one is given: its
// process id, or -1 when it could not be started. A sanitizer build's options (the suppressions
// of system libraries) pass on from the test.
inline pid_t spawn_program(const std::filesystem::path& program,
                           const std::map<std::string, std::string>& environment,
                           const std::filesystem::path& scratch,
                           std::optional<int> standard_error = std::nullopt) {
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, (scratch / "program.out").c_str(),
                                       O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (standard_error) {
        ::posix_spawn_file_actions_adddup2(&actions, *standard_error, STDERR_FILENO);
    } else {
        ::posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, (scratch / "program.err").c_str(),
                                           O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }
    std::vector<std::string> entries;
    for (const auto& [name, value] : environment) {
        entries.push_back(name + "=" + value);
    }
    for (const char* name : {"TSAN_OPTIONS", "UBSAN_OPTIONS"}) {
        if (const char* value = std::getenv(name); value && !environment.contains(name)) {
            entries.push_back(std::string(name) + "=" + value);
        }
    }
#if defined(__SANITIZE_ADDRESS__)
    // The sound and GL libraries unload plugins before exit whose allocations LeakSanitizer can
    // name no library for; leaks are checked by the tests that run the App in their own process.
    entries.push_back("ASAN_OPTIONS=detect_leaks=0");
#endif
    std::vector<char*> environ_list;
    for (auto& entry : entries) {
        environ_list.push_back(entry.data());
    }
    environ_list.push_back(nullptr);
    std::string program_text = program.string();
    char* arguments[] = {program_text.data(), nullptr};
    pid_t child = -1;
    const int started =
        ::posix_spawn(&child, program.c_str(), &actions, nullptr, arguments, environ_list.data());
    ::posix_spawn_file_actions_destroy(&actions);
    return started == 0 ? child : -1;
}

// Waits for the program started by spawn_program and collects what it wrote.
inline ProgramRun finish_program(pid_t child, const std::filesystem::path& scratch) {
    ProgramRun run;
    if (child <= 0) {
        run.standard_error = "could not start the program";
        return run;
    }
    int wait_status = 0;
    while (::waitpid(child, &wait_status, 0) < 0 && errno == EINTR) {
    }
    run.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
    run.standard_output = read_file(scratch / "program.out");
    run.standard_error = read_file(scratch / "program.err");
    return run;
}

// Runs the program binary with exactly `environment` and waits for it; `while_running`, when
// given, runs with its process id in between.
inline ProgramRun run_program(const std::filesystem::path& program,
                              const std::map<std::string, std::string>& environment,
                              const std::filesystem::path& scratch,
                              const std::function<void(pid_t)>& while_running = {}) {
    const pid_t child = spawn_program(program, environment, scratch);
    if (child > 0 && while_running) {
        while_running(child);
    }
    return finish_program(child, scratch);
}

}  // namespace tessaron::app::testing
