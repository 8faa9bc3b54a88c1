// What the picture view's info strip says and how far its progress line stands: the banner of
// each tab, the row a transmission has reached and the geometry line. Pure: the view derives them
// afresh every frame from the application state.
#pragma once

#include "shell/i18n/text_argument.hpp"
#include "sstv_rx/session/receive_snapshot.hpp"
#include "worker/transmit/transmit_status.hpp"

#include <cstdint>
#include <string_view>
#include <vector>

namespace tessaron::app {

// A text of the catalogue with its arguments.
struct LocalizedText {
    std::string_view id;
    std::vector<shell::TextArgument> arguments;

    friend bool operator==(const LocalizedText&, const LocalizedText&) = default;
};

// Where playback stands in a transmission: before the picture lines, at a row, or after them.
struct TransmitPosition {
    enum class Stage : std::uint8_t { Leader, Picture, Identifying };
    Stage stage = Stage::Leader;
    std::uint64_t row = 0;   // Picture only, from 0
    std::uint64_t rows = 0;  // Picture only

    friend bool operator==(const TransmitPosition&, const TransmitPosition&) = default;
};

// The position after `played` samples of a picture of `rows` rows that starts at sample `start` and
// lasts `length` samples; the row is ⌊(played − start) × rows ÷ length⌋, formed in 128 bits.
TransmitPosition transmit_position(std::uint64_t played, std::uint64_t start, std::uint64_t length,
                                   std::uint64_t rows);

// The same from a worker's status and the samples the output stream has played.
TransmitPosition transmit_position(const TransmitStatus& status, std::uint64_t played);

// The share of the picture sent: 0 before the lines, 1 after them, row ÷ rows (at most 1) between.
float transmit_fraction(const TransmitPosition& position);

// min(rows ÷ total, 1) × 100 in 32-bit floats, rounded half away from zero; 0 when total is 0.
float receive_percent(std::uint64_t rows, std::uint64_t total);

// The Receive tab's banner: held, then the receive state.
LocalizedText receive_banner(bool held, const rx::ReceiveState& state);

// What the Transmit tab's banner reads from.
struct TransmitBannerInputs {
    bool tone_running = false;
    TransmitPhase phase = TransmitPhase::Idle;
    TransmitPosition position;
    bool ready = false;  // the transmit preconditions find nothing
};

LocalizedText transmit_banner(const TransmitBannerInputs& inputs);

// The progress line of the Transmit tab: the sent share while a picture is under way, else 1.
float transmit_progress(const TransmitBannerInputs& inputs);

// "geometry" with the mode's display name and the shown picture's size.
LocalizedText geometry_text(std::string_view mode_name, std::size_t width, std::size_t height);

}  // namespace tessaron::app
