/*
 * Builds, reconfigures and replaces the state that one reception needs. Every rebuild goes through
 * create, which gives a configured front end and a session without a decoder; the old session is
 * overwritten only once that has succeeded. Pictures leave through hand_out, which asks
 * offer_picture and logs a refusal. A picture has to be taken out before the session is replaced,
 * since the decoder, the call signs and the start time go with it.
 */
#include "worker/receive/receive_session.hpp"

#include "log.hpp"
#include "sstv/rx/decoder/block_driver.hpp"

#include <utility>

namespace tessaron::app {
namespace {

void configure_front_end(rx::ReceiveFrontEnd& front_end, rx::ModeSelection mode, bool vis_restart,
                         bool vis_strict) {
    front_end.set_vis_restart(vis_restart);
    // Strictness and mode are set only on a change, so a block with unchanged options makes no
    // call but the one to set_vis_restart.
    if (front_end.vis_strict() != vis_strict) {
        front_end.set_vis_strict(vis_strict);
    }
    if (front_end.mode_selection() != mode) {
        front_end.set_mode_selection(mode);
    }
}

// Every other state counts as ended, which is what picture_finished builds on.
bool under_way(const sstv::RxDecoder& decoder) {
    const sstv::DecoderStateKind kind = decoder.state().kind;
    return kind == sstv::DecoderStateKind::Waiting || kind == sstv::DecoderStateKind::Receiving;
}

// Why a picture is not handed out when the 65 % rule turns it down.
constexpr std::string_view TOO_FEW_LINES = "fewer than 65 % of its lines were decoded";

void log_discard(const sstv::RxDecoder& decoder, std::string_view reason) {
    write_log(std::string("reception discarded a ") + std::string(sstv::mode_spec(decoder.mode()).name) +
              " picture: " + std::string(reason));
}

}  // namespace

std::expected<ReceiveSession, AppError> ReceiveSession::create(std::uint32_t rate,
                                                               const ReceiveSettings& settings) {
    auto front_end = rx::ReceiveFrontEnd::create(rate);
    if (!front_end) {
        return std::unexpected(AppError::demodulator(front_end.error()));
    }
    configure_front_end(*front_end, settings.mode, settings.vis_restart, settings.vis_strict);
    ReceiveSession session{std::move(*front_end)};
    session.rate = rate;
    session.settings = settings;
    return session;
}

std::expected<void, AppError> ReceiveSession::rebuild() {
    auto fresh = create(rate, settings);
    if (!fresh) {
        return std::unexpected(std::move(fresh.error()));
    }
    *this = std::move(*fresh);
    return {};
}

std::expected<std::optional<ReceivedPicture>, AppError> ReceiveSession::start_over(std::string_view reason) {
    // Created before anything is logged or handed out, so a failure leaves no trace of a restart
    // that did not happen.
    auto fresh = create(rate, settings);
    if (!fresh) {
        return std::unexpected(std::move(fresh.error()));
    }
    std::optional<ReceivedPicture> kept;
    // A finished picture that was already handed out falls through here with neither a second
    // hand-out nor a log line.
    if (decoder && picture_finished()) {
        if (!picture_emitted) {
            kept = hand_out(reason);
        }
    } else if (decoder) {
        log_discard(*decoder, std::string("it was still in progress when ") + std::string(reason));
    }
    *this = std::move(*fresh);
    return kept;
}

// Being const, this leaves picture_emitted alone; a caller that keeps the session has to record
// the hand-out itself.
std::optional<ReceivedPicture> ReceiveSession::hand_out(std::string_view reason) const {
    std::optional<ReceivedPicture> picture = offer_picture(*this);
    if (!picture && decoder) {
        log_discard(*decoder, std::string(TOO_FEW_LINES) + " (" + std::string(reason) + ")");
    }
    return picture;
}

StopResult ReceiveSession::restart_after_stall() {
    if (!decoder) {
        return std::nullopt;
    }
    // Stopped first, so that the image and the offer below both come from a decoder that has
    // ended.
    if (under_way(*decoder)) {
        sstv::stop_decoding(*decoder);
    }
    // The image is taken however few lines were decoded, while the picture beside it is empty
    // below 65 %. Both are made before rebuild drops the decoder.
    StopOutcome outcome{picture_to_rgba(decoder->picture()), hand_out("reception started over")};
    if (auto rebuilt = rebuild(); !rebuilt) {
        return std::unexpected(std::move(rebuilt.error()));
    }
    return outcome;
}

// An empty result means that there was no decoder, not that nothing was rebuilt.
StopResult ReceiveSession::reset() {
    if (decoder) {
        return restart_after_stall();
    }
    if (auto rebuilt = rebuild(); !rebuilt) {
        return std::unexpected(std::move(rebuilt.error()));
    }
    return std::nullopt;
}

void ReceiveSession::apply_settings(const ReceiveSettings& block_settings) {
    settings = block_settings;
    // After a picture has ended the front end still collects its tail for the refinement and the
    // FSK ID wait; a VIS header then always starts the next picture, which would be lost otherwise.
    configure_front_end(front_end, settings.mode, settings.vis_restart || picture_finished(),
                        settings.vis_strict);
}

bool ReceiveSession::picture_finished() const {
    return decoder && !under_way(*decoder);
}

std::expected<void, AppError> ReceiveSession::renew_front_end() {
    auto fresh = rx::ReceiveFrontEnd::create(rate);
    if (!fresh) {
        return std::unexpected(AppError::demodulator(fresh.error()));
    }
    // The plain option goes in here; the next apply_settings switches the restart on again while a
    // finished picture's decoder is still held.
    configure_front_end(*fresh, settings.mode, settings.vis_restart, settings.vis_strict);
    front_end = std::move(*fresh);
    return {};
}

std::optional<ReceivedPicture> offer_picture(const ReceiveSession& session) {
    if (!session.decoder) {
        return std::nullopt;
    }
    return finish_received_picture(*session.decoder, session.started_at, session.fsk_ids);
}

}  // namespace tessaron::app
