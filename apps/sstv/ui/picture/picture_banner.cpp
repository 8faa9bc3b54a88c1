/*
 * Turns played samples, received rows and worker phases into catalogue text ids with arguments and
 * into progress values. Sample counts first become a TransmitPosition, from which both the
 * transmit banner and its progress line are read, so the two agree. The functions keep no state
 * between calls.
 */
#include "ui/picture/picture_banner.hpp"

#include "app/transmission.hpp"
#include "base/uint128.hpp"

#include <algorithm>
#include <cmath>

namespace tessaron::app {
namespace {

// Counts are passed as doubles, which hold whole numbers exactly up to 2^53.
shell::TextArgument number(std::string name, double value) {
    return shell::TextArgument{std::move(name), value};
}

}  // namespace

TransmitPosition transmit_position(std::uint64_t played, std::uint64_t start, std::uint64_t length,
                                   std::uint64_t rows) {
    // Must come before the arithmetic: the unsigned subtraction would wrap for an earlier sample,
    // and a zero length would be divided by. These cases all report Leader.
    if (length == 0 || rows == 0 || played < start) {
        return {};
    }
    // With start 1000, length 4000 and 256 rows, 3000 played samples give position 2000 and row
    // 2000 × 256 / 4000 = 128. At 5000 the position equals the length, which already counts as
    // Identifying.
    const std::uint64_t position = played - start;
    if (position >= length) {
        return {TransmitPosition::Stage::Identifying, 0, 0};
    }
    // position < length, so the quotient is below rows and fits 64 bits.
    const auto row = static_cast<std::uint64_t>(static_cast<base::Uint128>(position) * rows / length);
    return {TransmitPosition::Stage::Picture, row, rows};
}

// The leader's length serves as the picture's first sample, so `played` has to be counted from the
// start of the leader.
TransmitPosition transmit_position(const TransmitStatus& status, std::uint64_t played) {
    return transmit_position(played, status.leader_samples, status.picture_samples, status.lines);
}

float transmit_fraction(const TransmitPosition& position) {
    switch (position.stage) {
        case TransmitPosition::Stage::Leader:
            return 0.0f;
        case TransmitPosition::Stage::Identifying:
            return 1.0f;
        case TransmitPosition::Stage::Picture:
            break;
    }
    // A Picture position needs rows above 0, which transmit_position ensures. Row 128 of 256 gives
    // 0.5 and the last row, 255, about 0.996.
    return std::min(static_cast<float>(position.row) / static_cast<float>(position.rows), 1.0f);
}

float receive_percent(std::uint64_t rows, std::uint64_t total) {
    if (total == 0) {
        return 0.0f;
    }
    // 5 of 8 rows is 62.5 and rounds to 63; more rows than the total stay at 100.
    return std::round(std::min(static_cast<float>(rows) / static_cast<float>(total), 1.0f) * 100.0f);
}

LocalizedText receive_banner(bool held, const rx::ReceiveState& state) {
    if (held) {
        return {"state-rx-muted", {}};
    }
    switch (state.tag) {
        case rx::ReceiveStateTag::Acquiring:
            // Acquiring shares the receiving text at 0 percent, so the banner keeps its wording
            // once rows arrive.
            return {"state-receiving", {number("percent", 0.0)}};
        case rx::ReceiveStateTag::Receiving:
            return {"state-receiving", {number("percent", receive_percent(state.rows, state.total))}};
        case rx::ReceiveStateTag::Complete:
            return {"state-complete", {}};
        case rx::ReceiveStateTag::Stopped:
            return {"state-stopped", {}};
        case rx::ReceiveStateTag::Waiting:
            break;
    }
    return {"state-waiting", {}};
}

LocalizedText transmit_banner(const TransmitBannerInputs& inputs) {
    if (inputs.tone_running) {
        return {"state-transmit-tone", {}};
    }
    switch (inputs.phase) {
        case TransmitPhase::Sounding:
        case TransmitPhase::Written:
            switch (inputs.position.stage) {
                case TransmitPosition::Stage::Leader:
                    return {"state-transmit-leader", {}};
                case TransmitPosition::Stage::Identifying:
                    return {"state-transmit-identifying", {}};
                case TransmitPosition::Stage::Picture:
                    // The row is passed as counted, from 0: a picture of 256 rows runs from 0 to
                    // 255.
                    return {"state-transmitting",
                            {number("row", static_cast<double>(inputs.position.row)),
                             number("total", static_cast<double>(inputs.position.rows))}};
            }
            break;
        case TransmitPhase::Preparing:
            return {"state-transmit-preparing", {}};
        case TransmitPhase::Complete:
            return {"state-transmit-complete", {}};
        case TransmitPhase::Idle:
        case TransmitPhase::Stopped:
        case TransmitPhase::Failed:
            break;
    }
    // Idle, stopped and failed transmissions all end here, where only readiness picks the text.
    return {inputs.ready ? "state-transmit-ready" : "state-transmit-not-ready", {}};
}

float transmit_progress(const TransmitBannerInputs& inputs) {
    // A running tone overrides the phase here as in transmit_banner, so text and line change
    // together.
    if (inputs.tone_running || !transmission_under_way(inputs.phase)) {
        return 1.0f;
    }
    return transmit_fraction(inputs.position);
}

LocalizedText geometry_text(std::string_view mode_name, std::size_t width, std::size_t height) {
    return {"geometry",
            {shell::TextArgument{"mode", std::string(mode_name)}, number("width", static_cast<double>(width)),
             number("height", static_cast<double>(height))}};
}

}  // namespace tessaron::app
