// Everything the receive thread throws away when it starts over: the front end with its detectors,
// the line decoder of the picture under way, the call signs heard for that picture, its slant
// refinement, and the option values it was built with.
#pragma once

#include "app_error.hpp"
#include "sstv/rx/decoder/rx_decoder.hpp"
#include "sstv_rx/demodulator/front_end.hpp"
#include "worker/receive/receive_controls.hpp"
#include "worker/receive/received_picture.hpp"
#include "worker/receive/refinement_schedule.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaron::app {

// What stopping the picture under way gave: nothing when there was no decoder.
using StopResult = std::expected<std::optional<StopOutcome>, AppError>;

struct ReceiveSession {
    rx::ReceiveFrontEnd front_end;
    std::optional<std::uint64_t> raster_revision{};  // the decoder's revision at the last raster copy
    // Kept after completion so the picture stays visible until the next one starts.
    std::optional<sstv::RxDecoder> decoder{};
    std::vector<std::string> fsk_ids{};  // distinct call signs since the picture started
    std::optional<std::string> started_at{};
    std::optional<ReceivedPicture> pending_picture{};  // finished because a new picture started
    RefinementState refinement{};
    RefinementSchedule refine{};
    std::uint32_t rate = 0;
    bool picture_emitted = true;
    // The front end is renewed after a hand-out only once the FSK ID frame under way has ended, so
    // that the extension sent right after the call sign is still read.
    bool renewal_pending = false;
    ReceiveSettings settings{};

    // Demodulator for a rate the front end refuses (below 6,000 Hz).
    static std::expected<ReceiveSession, AppError> create(std::uint32_t rate,
                                                          const ReceiveSettings& settings);

    // The session rebuilt because of `reason` (words for the log), and the picture that must not be
    // lost with it: a finished one not yet handed out goes out now, unrefined if its refinement is
    // still pending; one still in progress is discarded, and that is logged with the reason. A
    // failed rebuild returns its error and keeps this session as it was, its picture with it.
    std::expected<std::optional<ReceivedPicture>, AppError> start_over(std::string_view reason);

    // The decoder's picture to hand out now (65 % of its lines); when there is a decoder but no
    // picture to hand out, the discard is logged with `reason`.
    std::optional<ReceivedPicture> hand_out(std::string_view reason) const;

    // Stops a decoder still under way, offers its picture (65 % of the lines) and rebuilds the
    // session. A failed rebuild returns its error and keeps this session with the stopped decoder.
    StopResult restart_after_stall();
    // As restart_after_stall, but the session is rebuilt also when there was no decoder.
    StopResult reset();

    // Whether the decoder's picture has ended, Complete or Stopped.
    bool picture_finished() const;

    // The settings of a block. A change never touches a running decoder; it is for the next
    // detection only.
    void apply_settings(const ReceiveSettings& block_settings);

    // A fresh front end after a picture was handed out, given the session's options; the decoder
    // stays.
    std::expected<void, AppError> renew_front_end();

    // The session rebuilt with the same rate and options; a failure leaves this one as it was.
    std::expected<void, AppError> rebuild();
};

// The picture this session's decoder would hand out now, if it has enough lines.
std::optional<ReceivedPicture> offer_picture(const ReceiveSession& session);

}  // namespace tessaron::app
