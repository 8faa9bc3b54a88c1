// Test support: a private PulseAudio server with a null sink, started in user mode in a fresh
// runtime folder (so parallel test processes never meet) and stopped by its pid, and the
// environment that points this process's clients at it.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

extern char** environ;

namespace tessaron::audio::host::testing {

// Sets environment variables for a scope and puts the old values back afterwards.
class ScopedEnvironment {
  public:
    ScopedEnvironment() = default;
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;
    ~ScopedEnvironment() {
        for (const auto& [name, value] : m_saved) {
            if (value) {
                setenv(name.c_str(), value->c_str(), 1);
            } else {
                unsetenv(name.c_str());
            }
        }
    }

    void set(const std::string& name, const std::optional<std::string>& value) {
        if (!m_saved.contains(name)) {
            const char* old = std::getenv(name.c_str());
            m_saved[name] = old != nullptr ? std::optional<std::string>(old) : std::nullopt;
        }
        if (value) {
            setenv(name.c_str(), value->c_str(), 1);
        } else {
            unsetenv(name.c_str());
        }
    }

  private:
    std::map<std::string, std::optional<std::string>> m_saved;
};

// A fresh folder under the system's temporary folder, removed with everything in it.
class TemporaryDirectory {
  public:
    TemporaryDirectory() {
        std::string pattern = (std::filesystem::temp_directory_path() / "tessaron-audio-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr) {
            m_path = pattern;
        }
    }
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;
    ~TemporaryDirectory() {
        std::error_code ignored;
        if (!m_path.empty()) {
            std::filesystem::remove_all(m_path, ignored);
        }
    }

    const std::filesystem::path& path() const { return m_path; }

  private:
    std::filesystem::path m_path;
};

struct CommandResult {
    int status = -1;  // exit status, -1 when it did not run or did not exit normally
    std::string output;
};

// Runs a program found on PATH with this process's environment and collects its standard output.
inline CommandResult run_command(const std::vector<std::string>& arguments) {
    int pipe_ends[2];
    if (pipe2(pipe_ends, O_CLOEXEC) != 0) {
        return {};
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDOUT_FILENO);
    std::vector<char*> argv;
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipe_ends[1]);
    CommandResult result;
    char buffer[4096];
    for (ssize_t got; (got = read(pipe_ends[0], buffer, sizeof buffer)) > 0;) {
        result.output.append(buffer, static_cast<std::size_t>(got));
    }
    close(pipe_ends[0]);
    int status = 0;
    if (spawned == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) {
        result.status = WEXITSTATUS(status);
    }
    return result;
}

class PulseTestServer {
  public:
    static constexpr const char* SINK_NAME = "tessaron_test";
    static constexpr const char* SINK_DESCRIPTION = "Tessaron Test Sink";

    // The null sink module's arguments, for loading it again after a test unloaded it.
    static std::string null_sink_arguments() {
        return std::string("sink_name=") + SINK_NAME + " sink_properties=\"device.description='" +
               SINK_DESCRIPTION + "'\"";
    }

    PulseTestServer() = default;
    PulseTestServer(const PulseTestServer&) = delete;
    PulseTestServer& operator=(const PulseTestServer&) = delete;
    ~PulseTestServer() { stop(); }

    // Starts the server and points this process at it; an error text when it cannot be started.
    // With `debug_log` the server also logs what it does with every stream, among that each
    // underrun of a playback stream that the server fills with silence.
    std::optional<std::string> start(bool debug_log = false) {
        if (m_directory.path().empty()) {
            return "could not create a temporary folder";
        }
        const auto runtime = m_directory.path() / "runtime";
        const auto home = m_directory.path() / "home";
        std::filesystem::create_directories(runtime);
        std::filesystem::create_directories(home);
        std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
        m_log = m_directory.path() / "pulseaudio.log";

        m_environment.set("XDG_RUNTIME_DIR", runtime.string());
        m_environment.set("HOME", home.string());
        m_environment.set("LANG", "C");
        m_environment.set("LC_ALL", "C");
        m_environment.set("DISPLAY", std::nullopt);
        // Clients go to this server only; no other lookup can reach a server of the machine.
        m_socket = runtime / "pulse" / "native";
        m_environment.set("PULSE_SERVER", "unix:" + m_socket.string());

        // The server is an ordinary user-mode daemon even as root (it only warns then); it stays in
        // the foreground so that its pid is the one to stop.
        const std::vector<std::string> arguments{
            "pulseaudio",
            "-n",
            "--daemonize=no",
            "--system=false",
            "--exit-idle-time=-1",
            "--realtime=no",
            "--high-priority=no",
            "--use-pid-file=no",
            "--log-target=file:" + m_log.string(),
            debug_log ? "--log-level=debug" : "--log-level=notice",
            "--load=module-native-protocol-unix",
            "--load=module-null-sink " + null_sink_arguments(),
        };
        std::vector<char*> argv;
        for (const std::string& argument : arguments) {
            argv.push_back(const_cast<char*>(argument.c_str()));
        }
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        const int spawned = posix_spawnp(&m_pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) {
            m_pid = -1;
            return std::string("could not start pulseaudio: ") + std::strerror(spawned);
        }
        return wait_until_listening();
    }

    // Kills the server at once, as a crash would, and reaps it.
    void kill_server() { stop_with(SIGKILL); }

    // Kills the server and starts a new one in its place, on the same socket; an error text when
    // it cannot be started.
    std::optional<std::string> restart() {
        kill_server();
        return start();
    }

    // Stops the server dead, connections open, as a hung server would be; thaw lets it go on.
    void freeze() const { kill(m_pid, SIGSTOP); }
    void thaw() const { kill(m_pid, SIGCONT); }

    // Runs pactl against this server.
    CommandResult pactl(std::vector<std::string> arguments) const {
        arguments.insert(arguments.begin(), "pactl");
        return run_command(arguments);
    }

    // Unloads the null sink (its monitor source goes with it), as unplugging a sound card would;
    // false when it was not loaded or pactl failed.
    bool unload_sink() const {
        const std::string modules = pactl({"list", "short", "modules"}).output;
        // One line per module: "INDEX\tNAME\tARGUMENTS".
        const std::string lines = "\n" + modules;
        const auto name = lines.find("\tmodule-null-sink");
        if (name == std::string::npos) {
            return false;
        }
        const auto line = lines.rfind('\n', name) + 1;
        return pactl({"unload-module", lines.substr(line, name - line)}).status == 0;
    }

    // Loads the null sink again under its name and description.
    bool load_sink() const {
        return pactl({"load-module", "module-null-sink", null_sink_arguments()}).status == 0;
    }

    std::string log() const {
        std::ifstream file(m_log);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

    // How many lines of the log so far hold `text`.
    std::size_t log_lines_with(std::string_view text) const {
        std::istringstream lines(log());
        std::size_t count = 0;
        for (std::string line; std::getline(lines, line);) {
            count += line.find(text) != std::string::npos ? 1u : 0u;
        }
        return count;
    }

  private:
    std::optional<std::string> wait_until_listening() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = -1;
                return "pulseaudio exited while starting:\n" + log();
            }
            if (accepts_connections()) {
                return std::nullopt;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return "pulseaudio did not open " + m_socket.string() + " within 20 s:\n" + log();
    }

    bool accepts_connections() const {
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, m_socket.c_str(), sizeof address.sun_path - 1);
        const bool connected = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
        close(fd);
        return connected;
    }

    void stop() { stop_with(SIGTERM); }

    void stop_with(int signal_number) {
        if (m_pid <= 0) {
            return;
        }
        kill(m_pid, signal_number);
        kill(m_pid, SIGCONT);  // a frozen server takes the signal only once it runs
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        int status = 0;
        while (waitpid(m_pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                kill(m_pid, SIGKILL);
                waitpid(m_pid, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        m_pid = -1;
    }

    TemporaryDirectory m_directory;
    ScopedEnvironment m_environment;
    std::filesystem::path m_socket;
    std::filesystem::path m_log;
    pid_t m_pid = -1;
};

}  // namespace tessaron::audio::host::testing
