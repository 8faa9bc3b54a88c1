// A rig host whose name look-up never answers, on a resolver of the test's own: a child process
// in mount and network namespaces of its own, whose resolv.conf names a name server on its own
// loopback that takes every question and answers none.
#include "worker/rig/rigctld_connection.hpp"

#include "worker/rig/testing/name_lookups.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tessaron::app {
namespace {

using namespace std::chrono_literals;

// Why the child could not set its world up; it then says nothing of the look-up.
enum Setup : int { LOOKED_UP = 0, WRONG_ERROR = 1, NO_NAMESPACES = 10, NO_RESOLV_CONF = 11, NO_SERVER = 12 };

bool bring_loopback_up() {
    const int probe = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    const bool up = probe >= 0 && ::ioctl(probe, SIOCGIFFLAGS, &request) == 0 &&
                    (request.ifr_flags |= IFF_UP, ::ioctl(probe, SIOCSIFFLAGS, &request) == 0);
    if (probe >= 0) {
        ::close(probe);
    }
    return up;
}

// The child's whole life: its exit status is a Setup.
[[noreturn]] void look_up_in_a_silent_world(const std::string& resolv_conf) {
    if (::unshare(CLONE_NEWNS | CLONE_NEWNET) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 || !bring_loopback_up()) {
        std::_Exit(NO_NAMESPACES);
    }
    if (::mount(resolv_conf.c_str(), "/etc/resolv.conf", nullptr, MS_BIND, nullptr) != 0) {
        std::_Exit(NO_RESOLV_CONF);
    }
    const int server = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(53);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (server < 0 || ::bind(server, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        std::_Exit(NO_SERVER);
    }
    RigctldTimeouts timeouts;
    timeouts.resolve = 300ms;
    const auto opened = RigctldConnection::open("rig.unanswered.example:4532", timeouts);
    const bool said = !opened && to_string(opened.error()) ==
                                     "rig control could not reach rig.unanswered.example:4532: the host name "
                                     "could not be resolved in time";
    std::_Exit(said ? LOOKED_UP : WRONG_ERROR);
}

TEST(RigctldConnection, SaysThatANameLookUpThatNeverAnswersCouldNotBeResolvedInTime) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "namespaces of its own need root";
    }
    if (!testing::NAME_LOOKUPS_RUN) {
        GTEST_SKIP() << "the system resolver cannot be asked under the thread sanitizer";
    }
    const std::string resolv_conf =
        ::testing::TempDir() + "tessaron-silent-resolv-" + std::to_string(::getpid());
    std::ofstream(resolv_conf) << "nameserver 127.0.0.1\noptions timeout:30 attempts:1\n";
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        look_up_in_a_silent_world(resolv_conf);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    std::remove(resolv_conf.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_NE(WEXITSTATUS(status), NO_NAMESPACES) << "no namespaces of its own";
    ASSERT_NE(WEXITSTATUS(status), NO_RESOLV_CONF) << "resolv.conf could not be replaced";
    ASSERT_NE(WEXITSTATUS(status), NO_SERVER) << "no silent name server";
    EXPECT_EQ(WEXITSTATUS(status), LOOKED_UP) << "the look-up said something else";
}

}  // namespace
}  // namespace tessaron::app
