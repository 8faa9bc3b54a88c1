/*
 * Feeds RigctldReplyReader scripted bytes from a MemorySource and checks the lines or the error it
 * gives back. A reply runs up to its "RPRT" line, whose code tells success from refusal and is not
 * among the returned lines. The table test uses a new source and reader for each run, while the
 * later tests keep one pair across calls, because there the bytes left over from one call decide
 * the next result.
 */
#include "worker/rig/rigctld_reply.hpp"

#include "worker/rig/testing/memory_source.hpp"
#include "worker/rig/testing/rig_printers.hpp"

#include <gtest/gtest.h>

#include <variant>

namespace tessaron::app {
namespace {

using Lines = std::vector<std::string>;
using Outcome = std::variant<Lines, RigPortError>;

// Lines and error share one variant, so the table can compare either with a single equality. The
// command passed here must match the one in the table's expected errors, since refusals and
// unreadable replies carry it.
Outcome first_reply(const std::string& bytes, std::size_t piece) {
    testing::MemorySource source(bytes, piece);
    RigctldReplyReader reader;
    auto reply = reader.read_reply(source, "\\get_freq", RigClock::now());
    if (reply) {
        return *reply;
    }
    return reply.error();
}

std::string lines_of(std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        text += "line " + std::to_string(i) + "\n";
    }
    return text;
}

TEST(RigctldReplyReader, ReadsRepliesAndTheirFailures) {
    const RigPortError unreadable = RigPortError::unreadable("\\get_freq");
    // The line feed counts towards the limit: this text plus "\n" is exactly
    // RIGCTLD_MAX_LINE_BYTES long, and one more "x" is too much.
    const std::string long_line(RIGCTLD_MAX_LINE_BYTES - 1, 'x');
    struct Case {
        const char* name;
        std::string bytes;
        Outcome outcome;
    };
    const Case cases[] = {
        {"frequency reply", "get_freq:\nFrequency: 14074000\nRPRT 0\n",
         Lines{"get_freq:", "Frequency: 14074000"}},
        {"plus sign", "RPRT +0\n", Lines{}},
        {"blanks around the code", "RPRT  0 \r\n", Lines{}},
        {"refusal", "get_freq:\nRPRT -11\n", RigPortError::refused("\\get_freq", -11)},
        {"most negative code", "RPRT -2147483648\n", RigPortError::refused("\\get_freq", -2147483647 - 1)},
        {"code beyond 32 bits", "RPRT 2147483648\n", unreadable},
        {"prefix alone", "RPRT \n", unreadable},
        {"code with letters", "RPRT 0x1\n", unreadable},
        {"no blank is an ordinary line", "RPRT0\nRPRT 0\n", Lines{"RPRT0"}},
        {"line ends", "a\nb\r\nc\r\r\n\nRPRT 0\r\n", Lines{"a", "b", "c", ""}},
        {"512 lines", lines_of(512) + "RPRT 0\n",
         [] {
             Lines lines;
             for (int i = 0; i < 512; ++i) {
                 lines.push_back("line " + std::to_string(i));
             }
             return Lines(lines);
         }()},
        {"513 lines", lines_of(513) + "RPRT 0\n", unreadable},
        {"4,096-byte line", long_line + "\nRPRT 0\n", Lines{long_line}},
        {"4,097-byte line", long_line + "x\nRPRT 0\n", unreadable},
        {"end of stream mid-reply", "get_freq:\nFrequency", RigPortError{RigPortErrorKind::Closed}},
        {"nothing at all", "", RigPortError{RigPortErrorKind::Closed}},
        {"not UTF-8", "Mode: \xff\nRPRT 0\n", RigPortError::transport("stream did not contain valid UTF-8")},
    };
    for (const Case& c : cases) {
        // One-byte pieces split even "\r\n" and the status line, and seven-byte pieces cut lines
        // at shifting places. The outcome must not depend on where the stream was cut.
        for (const std::size_t piece : {std::size_t{1}, std::size_t{7}, RIGCTLD_BUFFER_BYTES}) {
            EXPECT_EQ(first_reply(c.bytes, piece), c.outcome) << c.name << ", pieces of " << piece;
        }
    }
}

TEST(RigctldReplyReader, KeepsWhatFollowsAReplyForTheNext) {
    testing::MemorySource source("set_ptt: 1\nRPRT 0\nget_ptt:\nPTT: 1\nRPRT 0\n");
    RigctldReplyReader reader;
    EXPECT_EQ(reader.read_reply(source, "T 1", RigClock::now()), Lines{"set_ptt: 1"});
    // The parentheses keep the macro from splitting its arguments at the comma inside the braces.
    EXPECT_EQ(reader.read_reply(source, "t", RigClock::now()), (Lines{"get_ptt:", "PTT: 1"}));
    EXPECT_EQ(reader.read_reply(source, "t", RigClock::now()),
              std::unexpected(RigPortError{RigPortErrorKind::Closed}));
}

TEST(RigctldReplyReader, LeavesTheRestOfAnOverlongReplyForTheNextTransaction) {
    // The first read gives up once the limit is reached, with ten "x" and the line feed still to
    // come. Those ten become the first line of the next reply.
    const std::string too_long(RIGCTLD_MAX_LINE_BYTES + 10, 'x');
    testing::MemorySource source(too_long + "\nRPRT 0\n");
    RigctldReplyReader reader;
    EXPECT_EQ(reader.read_reply(source, "a", RigClock::now()),
              std::unexpected(RigPortError::unreadable("a")));
    EXPECT_EQ(reader.read_reply(source, "b", RigClock::now()), Lines{std::string(10, 'x')});
}

TEST(RigctldReplyReader, TakesATrailingStatusLineOnlyWhenOneIsThere) {
    testing::MemorySource source("RPRT 0\nRPRT -1\nnext\nRPRT 0\n");
    RigctldReplyReader reader;
    reader.skip_status_line(source, RigClock::now());
    reader.skip_status_line(source, RigClock::now());
    // The first two calls each took one status line; this one meets "next" and must leave it for
    // read_reply.
    reader.skip_status_line(source, RigClock::now());
    EXPECT_EQ(reader.read_reply(source, "a", RigClock::now()), Lines{"next"});
}

}  // namespace
}  // namespace tessaron::app
