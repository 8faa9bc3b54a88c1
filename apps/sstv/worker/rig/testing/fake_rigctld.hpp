// A scripted stand-in for rigctld on a free loopback port: it accepts one client, answers each
// command line with a fixed reply (line by line with a pause when asked, or by closing), and
// records every byte it received. For the cases a real daemon cannot be made to produce.
// It can first drop clients as soon as it accepts them, as a real rigctld now and then does.
#pragma once

#include "worker/rig/testing/loopback_listener.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tessaron::app::testing {

class FakeRigctld {
  public:
    struct Exchange {
        std::string reply;                 // sent after one command line has arrived
        std::chrono::milliseconds gap{0};  // pause before each line of the reply
        bool close_after = false;          // then close the connection
    };

    explicit FakeRigctld(std::vector<Exchange> exchanges, int dropped_clients = 0)
        : m_exchanges(std::move(exchanges)), m_dropped_clients(dropped_clients) {
        const LoopbackListener listener = listen_on_loopback(1, "the fake rigctld");
        if (listener.descriptor < 0) {
            return;
        }
        m_listener = listener.descriptor;
        m_port = listener.port;
        m_thread = std::thread([this] { serve(); });
    }

    FakeRigctld(const FakeRigctld&) = delete;
    FakeRigctld& operator=(const FakeRigctld&) = delete;

    ~FakeRigctld() {
        stop_listening();
        finish();
        if (m_listener >= 0) {
            ::close(m_listener);
        }
    }

    std::string address() const { return "127.0.0.1:" + std::to_string(m_port); }

    // Waits for the client to close (or for the fake's patience to run out) and gives what it sent.
    const std::string& received() {
        finish();
        return m_received;
    }

    // Whether a client ever connected; stops waiting for one.
    bool was_connected() {
        stop_listening();
        finish();
        return m_connected;
    }

    // Whether the client closed its end.
    bool client_closed() {
        finish();
        return m_client_closed;
    }

  private:
    static constexpr int PATIENCE_MS = 10'000;

    void stop_listening() {
        if (m_listener >= 0) {
            ::shutdown(m_listener, SHUT_RDWR);  // wakes a wait for a client that never came
        }
    }

    void finish() {
        if (m_thread.joinable()) {
            m_thread.join();
        }
    }

    bool wait_readable(int descriptor) {
        pollfd wait{descriptor, POLLIN, 0};
        return ::poll(&wait, 1, PATIENCE_MS) == 1;
    }

    // Reads until a line feed has arrived after `from`; false at the end of the stream.
    bool read_line(int client, std::size_t from) {
        while (m_received.find('\n', from) == std::string::npos) {
            if (!read_some(client)) {
                return false;
            }
        }
        return true;
    }

    bool read_some(int client) {
        char buffer[4096];
        if (!wait_readable(client)) {
            return false;
        }
        const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
        if (got <= 0) {
            m_client_closed = got == 0;
            return false;
        }
        m_received.append(buffer, static_cast<std::size_t>(got));
        return true;
    }

    int accept_client() {
        if (!wait_readable(m_listener)) {
            return -1;
        }
        return ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
    }

    void serve() {
        int client = accept_client();
        for (int dropped = 0; client >= 0 && dropped < m_dropped_clients; ++dropped) {
            ::close(client);
            client = accept_client();
        }
        if (client < 0) {
            return;
        }
        m_connected = true;
        std::size_t consumed = 0;
        for (const Exchange& exchange : m_exchanges) {
            if (!read_line(client, consumed)) {
                break;
            }
            consumed = m_received.find('\n', consumed) + 1;
            send_reply(client, exchange);
            if (exchange.close_after) {
                ::close(client);
                return;
            }
        }
        while (read_some(client)) {
        }
        ::close(client);
    }

    void send_reply(int client, const Exchange& exchange) {
        std::size_t start = 0;
        while (start < exchange.reply.size()) {
            std::size_t end = exchange.gap.count() > 0 ? exchange.reply.find('\n', start) : std::string::npos;
            end = end == std::string::npos ? exchange.reply.size() : end + 1;
            if (exchange.gap.count() > 0) {
                std::this_thread::sleep_for(exchange.gap);
            }
            if (::send(client, exchange.reply.data() + start, end - start, MSG_NOSIGNAL) < 0) {
                return;
            }
            start = end;
        }
    }

    std::vector<Exchange> m_exchanges;
    int m_dropped_clients = 0;
    int m_listener = -1;
    int m_port = 0;
    std::thread m_thread;
    std::string m_received;
    bool m_connected = false;
    bool m_client_closed = false;
};

}  // namespace tessaron::app::testing
