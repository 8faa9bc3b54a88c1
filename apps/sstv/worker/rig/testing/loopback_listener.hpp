// Test support: a listening TCP socket on a free loopback port, where the tests' stand-ins for
// rigctld wait for their clients.
#pragma once

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

namespace tessaron::app::testing {

struct LoopbackListener {
    int descriptor = -1;  // -1 when it could not listen; the test has then failed
    int port = 0;
};

// Listens on 127.0.0.1 at a port the system picks, with room for `backlog` waiting clients.
// `who` names the stand-in in the failure.
inline LoopbackListener listen_on_loopback(int backlog, const std::string& who) {
    LoopbackListener listener;
    listener.descriptor = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener.descriptor < 0 ||
        ::bind(listener.descriptor, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(listener.descriptor, backlog) != 0 ||
        ::getsockname(listener.descriptor, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ADD_FAILURE() << who << " could not listen on loopback";
        if (listener.descriptor >= 0) {
            ::close(listener.descriptor);
        }
        return {};
    }
    listener.port = ntohs(address.sin_port);
    return listener;
}

}  // namespace tessaron::app::testing
