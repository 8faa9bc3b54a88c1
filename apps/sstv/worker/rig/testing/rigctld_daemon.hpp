// A real Hamlib rigctld with the dummy rig (-m 1, PTT through the rig with -P RIG) on a free
// loopback port, started by a test and stopped by its process id. A test that cannot start it
// fails with the reason.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tessaron::app::testing {

class RigctldDaemon {
  public:
    // `extra` adds daemon options, such as "-o" for VFO mode.
    explicit RigctldDaemon(std::vector<std::string> extra = {}) : m_extra(std::move(extra)) {
        for (int attempt = 0; attempt < 3 && m_pid <= 0; ++attempt) {
            m_port = free_loopback_port();
            launch(m_extra);
            if (m_pid > 0 && !wait_until_answering()) {
                stop();  // it never answered: try another port
            }
        }
        if (m_pid <= 0) {
            ADD_FAILURE()
                << "rigctld -m 1 -P RIG could not be started on loopback (is libhamlib-utils installed?)";
        }
    }

    RigctldDaemon(const RigctldDaemon&) = delete;
    RigctldDaemon& operator=(const RigctldDaemon&) = delete;
    ~RigctldDaemon() { stop(); }

    bool running() const { return m_pid > 0; }
    std::string address() const { return "127.0.0.1:" + std::to_string(m_port); }

    // Starts the daemon again on the port it had, as a rig switched back on; false when it does
    // not answer there.
    bool start_again() {
        if (m_pid <= 0) {
            launch(m_extra);
        }
        return m_pid > 0 && wait_until_answering();
    }

    // Ends the daemon at once, as a crash would.
    void stop() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
            m_pid = -1;
        }
    }

  private:
    static int free_loopback_port() {
        const int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ::bind(probe, reinterpret_cast<sockaddr*>(&address), length);
        ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
        ::close(probe);
        return ntohs(address.sin_port);
    }

    void launch(const std::vector<std::string>& extra) {
        std::vector<std::string> words = {
            "rigctld", "-m", "1", "-P", "RIG", "-T", "127.0.0.1", "-t", std::to_string(m_port)};
        words.insert(words.end(), extra.begin(), extra.end());
        std::vector<char*> argv;
        for (std::string& word : words) {
            argv.push_back(word.data());
        }
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        pid_t pid = -1;
        if (::posix_spawnp(&pid, "rigctld", &actions, nullptr, argv.data(), environ) == 0) {
            m_pid = pid;
        }
        posix_spawn_file_actions_destroy(&actions);
    }

    // Readiness, not timing: up to 10 s for the daemon to listen on its port. No probe connects:
    // the daemon's thread for a client that is ending can close the connection accepted after it.
    bool wait_until_answering() {
        for (int tries = 0; tries < 200; ++tries) {
            if (::waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
                m_pid = -1;
                return false;
            }
            if (listening()) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    // Whether one of the daemon's own sockets listens on the port, as /proc/net/tcp shows it.
    bool listening() const {
        std::set<std::string> inodes;
        const std::filesystem::path descriptors = "/proc/" + std::to_string(m_pid) + "/fd";
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(descriptors, error)) {
            const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
            if (target.starts_with("socket:[") && target.ends_with(']')) {
                inodes.insert(target.substr(8, target.size() - 9));
            }
        }
        char local[32];
        std::snprintf(local, sizeof local, "0100007F:%04X", static_cast<unsigned>(m_port));
        std::ifstream table("/proc/net/tcp");
        std::string line;
        std::getline(table, line);  // the heading
        while (std::getline(table, line)) {
            std::istringstream fields(line);
            std::string slot, local_address, remote_address, state, queues, timer, retransmits, uid, timeouts,
                inode;
            fields >> slot >> local_address >> remote_address >> state >> queues >> timer >> retransmits >>
                uid >> timeouts >> inode;
            if (local_address == local && state == "0A" && inodes.contains(inode)) {
                return true;
            }
        }
        return false;
    }

    std::vector<std::string> m_extra;
    int m_port = 0;
    pid_t m_pid = -1;
};

}  // namespace tessaron::app::testing
