// libFuzzer target: any byte stream from a rigctld, handed over in pieces of any size, is read as
// a run of replies that each end in lines or in a clean error, within the line limits, until the
// stream ends. The first byte picks the piece size.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "worker/rig/rigctld_reply.hpp"
#include "worker/rig/testing/memory_source.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tessaron::app;
    if (size == 0) {
        return 0;
    }
    const std::size_t piece = data[0] == 0 ? RIGCTLD_BUFFER_BYTES : data[0];
    testing::MemorySource source(std::string(reinterpret_cast<const char*>(data) + 1, size - 1), piece);
    RigctldReplyReader reader;
    // Every reply consumes at least one byte, so the stream ends within size + 1 replies.
    for (std::size_t reply = 0; reply <= size; ++reply) {
        const auto lines = reader.read_reply(source, "\\get_freq", RigClock::now());
        if (lines) {
            if (lines->size() > RIGCTLD_MAX_REPLY_LINES) {
                std::abort();
            }
            for (const std::string& line : *lines) {
                if (line.size() >= RIGCTLD_MAX_LINE_BYTES || line.ends_with('\n') || line.ends_with('\r')) {
                    std::abort();
                }
            }
        } else if (lines.error().kind == RigPortErrorKind::Closed) {
            return 0;
        }
    }
    std::abort();
}
