/*
 * Checks how a RigctldConnection opens, what it sends and how replies and failures come back,
 * first against scripted answers and then against a running daemon. A scripted test lists its
 * answers in the order of the requests, so moving a call means moving its answer. Where the bytes
 * sent matter, the connection is closed by an inner block before they are compared. In the daemon
 * tests, later steps rely on the rig state set by earlier ones.
 */
#include "worker/rig/rigctld_connection.hpp"

#include "worker/rig/testing/fake_rigctld.hpp"
#include "worker/rig/testing/misbehaving_rigctld.hpp"
#include "worker/rig/testing/name_lookups.hpp"
#include "worker/rig/testing/rig_printers.hpp"
#include "worker/rig/testing/rigctld_daemon.hpp"

#include <gtest/gtest.h>

#include <string_view>

namespace tessaron::app {
namespace {

using Lines = std::vector<std::string>;
using testing::FakeRigctld;

// Throws because GoogleTest's ASSERT macros need a function returning void; the exception ends the
// calling test with the error's text.
RigctldConnection open_or_fail(const std::string& address) {
    auto connection = RigctldConnection::open(address);
    if (!connection) {
        throw std::runtime_error(to_string(connection.error()));
    }
    return std::move(*connection);
}

TEST(RigctldConnection, RefusesAddressesItCannotUse) {
    for (const char* address : {"", "localhost", "127.0.0.1:", "127.0.0.1:65536", "127.0.0.1:port", ":4532",
                                "no-such-host.invalid:4532"}) {
        // Finding that a name under the reserved .invalid domain does not resolve takes a lookup,
        // so this entry is skipped where lookups are not run.
        if (!testing::NAME_LOOKUPS_RUN && std::string_view(address).starts_with("no-such-host")) {
            continue;
        }
        EXPECT_EQ(RigctldConnection::open(address), std::unexpected(RigPortError::bad_address(address)))
            << address;
    }
}

TEST(RigctldConnection, ReportsARefusedConnectionWithTheSystemText) {
    std::string address;
    {
        // The fake only supplies an address. It is destroyed with the block, so nothing listens
        // there when open() tries it.
        FakeRigctld nobody_connects({});
        address = nobody_connects.address();
    }
    EXPECT_EQ(RigctldConnection::open(address),
              std::unexpected(RigPortError::connect(address, "Connection refused")));
}

TEST(RigctldConnection, SendsExtendedFormAndQueriesTheRig) {
    FakeRigctld fake({
        {"get_freq:\nFrequency: 14074000\nRPRT 0\n"},
        {"get_mode:\nMODE: USB\nPassband: 2400\nRPRT 0\n"},
        {"get_freq:\nFrequency: -5\nRPRT 0\n"},
        {"get_mode:\nMode:\nRPRT 0\n"},
        {"RPRT 0\n"},
    });
    {
        RigctldConnection connection = open_or_fail(fake.address());
        EXPECT_EQ(rigctld_get_frequency(connection), 14'074'000u);
        EXPECT_EQ(rigctld_get_mode(connection), "USB");
        // A negative frequency is an error, not a wrapped unsigned value.
        EXPECT_EQ(rigctld_get_frequency(connection), std::unexpected(RigPortError::unreadable("\\get_freq")));
        // From here the query helpers append currVFO, while rigctld_transact sends its text
        // unchanged; the last two lines received show both.
        connection.set_vfo_mode(true);
        EXPECT_EQ(rigctld_get_mode(connection), std::unexpected(RigPortError::unreadable("\\get_mode")));
        EXPECT_EQ(rigctld_transact(connection, "\\get_freq"), Lines{});
    }
    EXPECT_EQ(fake.received(), "+\\get_freq\n+\\get_mode\n+\\get_freq\n+\\get_mode currVFO\n+\\get_freq\n");
}

TEST(RigctldConnection, ReadsTwoAnswersToOneLineAsTwoReplies) {
    // Both answers come for one request. The first call stops at the first RPRT 0 and leaves the
    // rest buffered, so the second call gets the PTT lines although no second answer is scripted.
    FakeRigctld fake({{"set_ptt: 1\nRPRT 0\nget_ptt:\nPTT: 1\nRPRT 0\n"}});
    RigctldConnection connection = open_or_fail(fake.address());
    EXPECT_EQ(rigctld_transact(connection, "T 1; t"), Lines{"set_ptt: 1"});
    EXPECT_EQ(rigctld_transact(connection, "t"), (Lines{"get_ptt:", "PTT: 1"}));
}

TEST(RigctldConnection, ReportsAClosedConnectionMidReply) {
    // The stream ends before a status line, so the whole reply is discarded, including the
    // complete first line.
    FakeRigctld fake({{"get_freq:\nFrequ", std::chrono::milliseconds(0), true}});
    RigctldConnection connection = open_or_fail(fake.address());
    EXPECT_EQ(rigctld_transact(connection, "\\get_freq"),
              std::unexpected(RigPortError{RigPortErrorKind::Closed}));
}

TEST(RigctldConnection, BoundsATricklingReply) {
    std::string trickle;
    for (int i = 0; i < 40; ++i) {
        trickle += "line\n";
    }
    FakeRigctld fake({{trickle + "RPRT 0\n", std::chrono::milliseconds(250)}});
    RigctldConnection connection = open_or_fail(fake.address());
    // read_reply hands one deadline to every line it reads, so lines that keep coming do not
    // extend the wait. Running out of time is a Transport error.
    const auto reply = rigctld_transact(connection, "\\dump_state");
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error().kind, RigPortErrorKind::Transport) << to_string(reply.error());
}

TEST(RigctldConnection, TakesTheVfoAnswerWithOrWithoutAStatusLine) {
    FakeRigctld fake({{"ChkVFO: 1\n"},
                      {"ChkVFO: 1\nRPRT 0\n"},
                      {"RPRT 0\n"},
                      {"chk_vfo:\nChkVFO: 0\nRPRT 0\n"},
                      {"get_freq:\nFrequency: 7074000\nRPRT 0\n"}});
    RigctldConnection connection = open_or_fail(fake.address());
    EXPECT_TRUE(rigctld_check_vfo(connection));
    EXPECT_TRUE(rigctld_check_vfo(connection));
    EXPECT_FALSE(rigctld_check_vfo(connection));
    EXPECT_FALSE(rigctld_check_vfo(connection));
    // A status line left over from the checks would be read as an empty reply here, so the right
    // frequency shows that the stream is in step.
    EXPECT_EQ(rigctld_get_frequency(connection), 7'074'000u);
}

TEST(RigctldConnection, OpensOnceMoreWhenTheDaemonDropsTheNewConnection) {
    FakeRigctld fake({{"ChkVFO: 1\n"}, {"get_freq:\nFrequency: 7074000\nRPRT 0\n"}}, 1);
    {
        auto connection = open_rigctld(fake.address());
        ASSERT_TRUE(connection) << to_string(connection.error());
        // The mode comes from the ChkVFO: 1 answer, which is why the next query carries currVFO.
        EXPECT_TRUE(connection->vfo_mode());
        EXPECT_EQ(rigctld_get_frequency(*connection), 7'074'000u);
    }
    EXPECT_EQ(fake.received(), "+\\chk_vfo\n+\\get_freq currVFO\n");
}

class RigctldIntegration : public ::testing::Test {
  protected:
    testing::RigctldDaemon daemon;
};

TEST_F(RigctldIntegration, TalksToARealDaemon) {
    ASSERT_TRUE(daemon.running());
    RigctldConnection connection = open_or_fail(daemon.address());
    EXPECT_FALSE(rigctld_check_vfo(connection));
    EXPECT_EQ(rigctld_transact(connection, "F 7074000"), Lines{"set_freq: 7074000"});
    EXPECT_EQ(rigctld_get_frequency(connection), 7'074'000u);
    // A refusal is a complete reply, so the same connection serves the commands below.
    EXPECT_EQ(rigctld_transact(connection, "F abc"), std::unexpected(RigPortError::refused("F abc", -1)));
    EXPECT_TRUE(rigctld_transact(connection, "M LSB 3000"));
    EXPECT_EQ(rigctld_get_mode(connection), "LSB");
    EXPECT_TRUE(rigctld_transact(connection, "T 1"));
    EXPECT_EQ(rigctld_transact(connection, "t"), (Lines{"get_ptt:", "PTT: 1"}));
    // q gets a successful empty reply before the daemon closes, so the loss shows only at the next
    // request.
    EXPECT_EQ(rigctld_transact(connection, "q"), Lines{});
    EXPECT_EQ(rigctld_transact(connection, "t"), std::unexpected(RigPortError{RigPortErrorKind::Closed}));
}

// A reply that breaks a limit leaves its rest in the stream, where no later reply could be told
// from it: the next transaction starts over on a new connection.
TEST_F(RigctldIntegration, MakesTheConnectionAgainAfterAReplyThatBrokeALimit) {
    ASSERT_TRUE(daemon.running());
    std::string many_lines = "get_freq:\n";
    // With its heading the reply has 601 lines before the status, against a limit of 512.
    for (int line = 0; line < 600; ++line) {
        many_lines += "Frequency: 1\n";
    }
    const struct {
        const char* label;
        std::string reply;
    } cases[] = {
        {"a line of 6,000 bytes", "get_freq:\nFrequency: " + std::string(6000, '1') + "\nRPRT 0\n"},
        {"600 lines", many_lines + "RPRT 0\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        testing::MisbehavingRigctld rigctld(daemon.address(), [&](std::size_t client,
                                                                  const std::string& command) {
            using Reaction = testing::MisbehavingRigctld::Reaction;
            // Only the first client's frequency query is answered badly. The next connection is
            // client 1, so the same query then reaches the daemon.
            return client == 0 && command == "\\get_freq" ? Reaction::answer_with(c.reply) : Reaction::pass();
        });
        auto connection = open_rigctld(rigctld.address());
        ASSERT_TRUE(connection) << to_string(connection.error());
        ASSERT_TRUE(rigctld_transact(*connection, "F 7074000"));
        EXPECT_EQ(rigctld_get_frequency(*connection),
                  std::unexpected(RigPortError::unreadable("\\get_freq")));
        EXPECT_EQ(rigctld_get_frequency(*connection), 7'074'000u);
        EXPECT_EQ(rigctld_transact(*connection, "t"), (Lines{"get_ptt:", "PTT: 0"}));
        EXPECT_EQ(rigctld.clients(), 2u);
    }
}

TEST(RigctldVfoIntegration, SeesVfoModeAndAddsTheVfo) {
    testing::RigctldDaemon daemon({"-o"});
    ASSERT_TRUE(daemon.running());
    RigctldConnection connection = open_or_fail(daemon.address());
    EXPECT_TRUE(rigctld_check_vfo(connection));
    // open() leaves VFO mode off, unlike open_rigctld, so it is set by hand before the queries.
    connection.set_vfo_mode(true);
    EXPECT_TRUE(rigctld_get_frequency(connection));
    EXPECT_TRUE(rigctld_get_mode(connection));
}

}  // namespace
}  // namespace tessaron::app
