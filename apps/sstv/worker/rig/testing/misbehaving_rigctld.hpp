// A misbehaving rigctld for the reply cases a real daemon cannot be made to produce: it stands on
// a free loopback port in front of a real rigctld and passes each client's commands through on a
// connection of the client's own, except where the test's rule has it answer late, answer
// something else, or close instead. What every client sent is recorded. It can serve one client
// at a time, as a daemon with a single thread would: the next one waits until the last has gone.
#pragma once

#include "worker/rig/rigctld_connection.hpp"
#include "worker/rig/testing/loopback_listener.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tessaron::app::testing {

class MisbehavingRigctld {
  public:
    struct Reaction {
        enum class Kind { Pass, PassLate, PassThenClose, Answer };
        Kind kind = Kind::Pass;
        std::chrono::milliseconds delay{0};  // PassLate, Answer: before the answer goes back
        std::string answer{};                // Answer: sent in place of passing the command on

        static Reaction pass() { return {}; }
        static Reaction late(std::chrono::milliseconds by) { return {Kind::PassLate, by}; }
        static Reaction pass_then_close() { return {Kind::PassThenClose}; }
        static Reaction answer_with(std::string text, std::chrono::milliseconds after = {}) {
            return {Kind::Answer, after, std::move(text)};
        }
    };
    // Decides for the `client`-th connection (0 first) what to do with one command, given without
    // its "+" and line feed.
    using Rule = std::function<Reaction(std::size_t client, const std::string& command)>;

    MisbehavingRigctld(std::string upstream, Rule rule, bool one_client_at_a_time = false)
        : m_upstream(std::move(upstream)), m_rule(std::move(rule)), m_serial(one_client_at_a_time) {
        const LoopbackListener listener = listen_on_loopback(8, "the misbehaving rigctld");
        if (listener.descriptor < 0) {
            return;
        }
        m_listener = listener.descriptor;
        m_port = listener.port;
        m_acceptor = std::thread([this] { accept_clients(); });
    }

    MisbehavingRigctld(const MisbehavingRigctld&) = delete;
    MisbehavingRigctld& operator=(const MisbehavingRigctld&) = delete;

    ~MisbehavingRigctld() {
        m_stopping.store(true);
        if (m_listener >= 0) {
            ::shutdown(m_listener, SHUT_RDWR);
        }
        if (m_acceptor.joinable()) {
            m_acceptor.join();
        }
        {
            std::lock_guard guard(m_mutex);
            for (const auto& client : m_clients) {
                ::shutdown(client->descriptor, SHUT_RDWR);
            }
        }
        for (const auto& client : m_clients) {
            client->thread.join();
            ::close(client->descriptor);
        }
        if (m_listener >= 0) {
            ::close(m_listener);
        }
    }

    std::string address() const { return "127.0.0.1:" + std::to_string(m_port); }

    // The commands the `client`-th connection sent so far, without "+" and line feed.
    std::vector<std::string> commands_of(std::size_t client) {
        std::lock_guard guard(m_mutex);
        return client < m_clients.size() ? m_clients[client]->commands : std::vector<std::string>{};
    }

    std::size_t clients() {
        std::lock_guard guard(m_mutex);
        return m_clients.size();
    }

  private:
    struct Client {
        int descriptor = -1;
        std::vector<std::string> commands;
        std::thread thread;
        std::atomic<bool> gone{false};
    };

    bool serving_one() {
        std::lock_guard guard(m_mutex);
        return m_serial && !m_clients.empty() && !m_clients.back()->gone.load();
    }

    void accept_clients() {
        while (!m_stopping.load()) {
            if (serving_one()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                continue;
            }
            pollfd wait{m_listener, POLLIN, 0};
            if (::poll(&wait, 1, 100) != 1) {
                continue;
            }
            const int descriptor = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (descriptor < 0) {
                continue;
            }
            std::lock_guard guard(m_mutex);
            auto client = std::make_unique<Client>();
            client->descriptor = descriptor;
            Client* served = client.get();
            const std::size_t index = m_clients.size();
            m_clients.push_back(std::move(client));
            served->thread = std::thread([this, served, index] {
                serve(*served, index);
                ::shutdown(served->descriptor, SHUT_RDWR);
                served->gone.store(true);
            });
        }
    }

    void serve(Client& client, std::size_t index) {
        auto upstream = open_rigctld(m_upstream);
        if (!upstream) {
            ADD_FAILURE() << "the misbehaving rigctld could not reach the real one: "
                          << to_string(upstream.error());
            return;
        }
        std::string pending;
        char buffer[4096];
        for (;;) {
            const std::size_t feed = pending.find('\n');
            if (feed == std::string::npos) {
                const ssize_t got = ::recv(client.descriptor, buffer, sizeof buffer, 0);
                if (got <= 0) {
                    return;
                }
                pending.append(buffer, static_cast<std::size_t>(got));
                continue;
            }
            std::string command = pending.substr(0, feed);
            pending.erase(0, feed + 1);
            if (command.starts_with('+')) {
                command.erase(0, 1);
            }
            {
                std::lock_guard guard(m_mutex);
                client.commands.push_back(command);
            }
            if (!react(client, *upstream, index, command)) {
                ::shutdown(client.descriptor, SHUT_RDWR);
                return;
            }
        }
    }

    // Answers one command; false when the connection is to end.
    bool react(Client& client, RigctldConnection& upstream, std::size_t index, const std::string& command) {
        if (command == "\\chk_vfo") {
            return send_text(client, "ChkVFO: " + std::string(upstream.vfo_mode() ? "1" : "0") + "\n");
        }
        const Reaction reaction = m_rule(index, command);
        if (reaction.kind == Reaction::Kind::Answer) {
            std::this_thread::sleep_for(reaction.delay);
            return send_text(client, reaction.answer);
        }
        const auto reply = rigctld_transact(upstream, command);
        if (reaction.kind == Reaction::Kind::PassThenClose) {
            return false;
        }
        std::string text;
        if (reply) {
            for (const std::string& line : *reply) {
                text += line + "\n";
            }
            text += "RPRT 0\n";
        } else if (reply.error().kind == RigPortErrorKind::Refused) {
            text = "RPRT " + std::to_string(reply.error().code) + "\n";
        } else {
            return false;
        }
        if (reaction.kind == Reaction::Kind::PassLate) {
            std::this_thread::sleep_for(reaction.delay);
        }
        return send_text(client, text);
    }

    static bool send_text(Client& client, const std::string& text) {
        std::size_t sent = 0;
        while (sent < text.size()) {
            const ssize_t wrote =
                ::send(client.descriptor, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
            if (wrote <= 0) {
                return false;
            }
            sent += static_cast<std::size_t>(wrote);
        }
        return true;
    }

    std::string m_upstream;
    Rule m_rule;
    bool m_serial = false;
    int m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::thread m_acceptor;
    std::mutex m_mutex;
    std::vector<std::unique_ptr<Client>> m_clients;
};

}  // namespace tessaron::app::testing
