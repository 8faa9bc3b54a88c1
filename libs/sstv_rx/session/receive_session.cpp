/*
 * Carries capture audio to finished pictures: listen converts the rate and demodulates,
 * start_picture makes a decoder for the detected mode, and feed runs demodulated samples through
 * it and then through the slant refinement. The decoder stays after its picture has ended, so the
 * hand-out methods go by its state, the refinement phase and the flag that the picture was already
 * handed out. A restart creates the fresh session first and assigns it over this one on success,
 * so a failed restart leaves the old session in place.
 */
#include "sstv_rx/session/receive_session.hpp"

#include "sstv_rx/decoder/rx_decoder.hpp"
#include "sstv_rx/session/deep_noise.hpp"

#include <utility>

namespace tessaron::rx {
namespace {

// apply_settings comes here for each block, so strictness and mode are set only when they differ
// from what the front end has.
void configure_front_end(rx::ReceiveFrontEnd& front_end, rx::ModeSelection mode, bool vis_restart,
                         bool vis_strict) {
    front_end.set_vis_restart(vis_restart);
    if (front_end.vis_strict() != vis_strict) {
        front_end.set_vis_strict(vis_strict);
    }
    if (front_end.mode_selection() != mode) {
        front_end.set_mode_selection(mode);
    }
}

// A decoder still Waiting counts as under way, which leaves Complete and Stopped as the states of
// a finished picture.
bool under_way(const rx::RxDecoder& decoder) {
    const rx::DecoderStateKind kind = decoder.state().kind;
    return kind == rx::DecoderStateKind::Waiting || kind == rx::DecoderStateKind::Receiving;
}

// Shifts the views without copying samples and keeps the absolute position: first sample 1,000 and
// offset 300 give 1,300. The offset may equal the length, which gives an empty block, but must not
// exceed it.
rx::DemodulatedBlock rest_of(const rx::DemodulatedBlock& block, std::size_t offset) {
    return {block.frequency.subspan(offset), block.sync.subspan(offset), block.first_sample + offset};
}

// Why a picture is not handed out when the 65 % rule turns it down.
constexpr std::string_view TOO_FEW_LINES = "fewer than 65 % of its lines were decoded";

// The chain's filters, windows and thresholds were tuned at 48 kHz; at the lower rates they lose
// fine detail (an 11,025 Hz recording came out soft, one resampled to 48 kHz sharp), so other
// rates are converted to 48 kHz on the way in, and the higher ones cost half or less. From 44.1 kHz
// up the chain reads as it does at 48 kHz, and runs unconverted.
constexpr std::uint32_t WORKING_RATE = 48'000;
constexpr std::uint32_t UNCONVERTED_FROM = 44'100;
// The widest band the front end reads through ends at 4,800 Hz (WIDE_BAND_HIGH_HZ); what lies
// above the band kept is not needed.
constexpr double KEPT_HZ = 6000.0;

// The converter to the working rate for a capture at `rate`: none where the rate runs as it is,
// where a front end refuses it anyway, or where the factor needs too many phases.
std::optional<dsp::RateConverter> converter_for(std::uint32_t rate) {
    // 44,100 and 48,000 Hz lie inside the unconverted range; 96,000 Hz goes on to the converter.
    if (rate < rx::ReceiveFrontEnd::MIN_RATE || (rate >= UNCONVERTED_FROM && rate <= WORKING_RATE)) {
        return std::nullopt;
    }
    return dsp::RateConverter::create(rate, WORKING_RATE, KEPT_HZ);
}

}  // namespace

std::expected<ReceiveSession, ReceiveError> ReceiveSession::create(std::uint32_t rate,
                                                                   const ReceiveSettings& settings,
                                                                   ReceiveLog log, LiveRasters live_rasters) {
    std::optional<dsp::RateConverter> converter = converter_for(rate);
    // Without a converter, also when none could be made, the front end runs at the capture's own
    // rate.
    auto front_end = rx::ReceiveFrontEnd::create(converter ? WORKING_RATE : rate);
    if (!front_end) {
        return std::unexpected(ReceiveError::demodulator(front_end.error()));
    }
    configure_front_end(*front_end, settings.mode, settings.vis_restart, settings.vis_strict);
    ReceiveSession session(std::move(*front_end), std::move(log));
    // The capture's rate, not the front end's: a rebuild passes it to create, which has to choose
    // the converter again.
    session.m_rate = rate;
    session.m_converter = std::move(converter);
    session.m_settings = settings;
    session.m_live_rasters = live_rasters;
    return session;
}

void ReceiveSession::apply_settings(const ReceiveSettings& block_settings) {
    // Kept so that a rebuild starts with the latest block's settings.
    m_settings = block_settings;
    // After a picture has ended the front end still collects its tail for the refinement and the
    // FSK ID wait; a VIS header then always starts the next picture, which would be lost otherwise.
    configure_front_end(m_front_end, m_settings.mode, m_settings.vis_restart || picture_finished(),
                        m_settings.vis_strict);
}

std::expected<rx::FrontEndBlock, ReceiveError> ReceiveSession::listen(std::span<const float> samples) {
    if (m_converter) {
        m_converter->convert(samples, m_converted);
        // From here on `samples` views m_converted, which the next conversion overwrites.
        samples = m_converted;
    }
    auto block = m_front_end.process_block(samples);
    if (!block) {
        return std::unexpected(ReceiveError::demodulator(block.error()));
    }
    // Kept for start_picture, which feeds it to a picture that was detected from its sync alone.
    m_look_back.append(block->idle());
    return std::move(*block);
}

std::expected<void, ReceiveError> ReceiveSession::start_picture(const rx::DetectionEvent& event, bool slant) {
    // The old picture is offered first, because its decoder, start time and call signs are all
    // replaced below.
    if (m_decoder) {
        // Handed out again even when it already was: the call signs heard since come with it.
        m_pending_picture = offer("a new picture started");
    }
    auto decoder =
        rx::RxDecoder::create(event.mode, m_front_end.rate(), event.kind == rx::DetectionKind::Vis, slant);
    if (!decoder) {
        return std::unexpected(ReceiveError::sstv(decoder.error()));
    }
    m_decoder.emplace(std::move(*decoder));
    m_decoder->set_live_picture_shown(m_live_rasters == LiveRasters::Copied);
    // An empty revision equals no decoder's revision, so the new picture's first raster counts as
    // changed even if the numbers happen to match.
    m_raster_revision.reset();
    m_picture_emitted = false;
    // A renewal still due from the last picture is dropped, as this picture now needs the front
    // end as it is.
    m_renewal_pending = false;
    m_refinement = slant ? RefinementState::pending() : RefinementState{};
    m_refine = {};
    m_started_at = reception_timestamp();
    m_fsk_ids.clear();
    if (event.kind == rx::DetectionKind::SyncGuess) {
        // A sync guess comes when part of the picture has already gone by, so the samples before
        // it are decoded first, ahead of the current block.
        const rx::DemodulatedBlock before = m_look_back.recent(event.mode);
        if (!before.frequency.empty()) {
            if (auto fed = feed(before); !fed) {
                m_look_back.clear();
                return fed;
            }
        }
    }
    // Cleared after the feed, since `before` holds views and no samples of its own.
    m_look_back.clear();
    return {};
}

// Loops because the decoder may take only part of a block and change state on the way; each round
// looks at the state afresh and passes on what is left.
std::expected<void, ReceiveError> ReceiveSession::feed(const rx::DemodulatedBlock& block) {
    std::size_t offset = 0;
    while (m_decoder) {
        rx::RxDecoder& decoder = *m_decoder;
        switch (decoder.state().kind) {
            case rx::DecoderStateKind::Waiting:
            case rx::DecoderStateKind::Receiving: {
                const rx::DemodulatedBlock rest = rest_of(block, offset);
                const rx::ProcessedBlock processed = decoder.process_block(rest);
                rx::follow_deep_noise(m_front_end, decoder);
                // The failing sample is counted from the rest, not from the block: a rest starting
                // at 5,000 with 40 consumed gives 5,040.
                if (!processed.status) {
                    return std::unexpected(ReceiveError::decode(rest.first_sample + processed.consumed,
                                                                processed.status.error()));
                }
                offset += processed.consumed;
                // Without progress the same rest would be offered for ever. A block used up to its
                // end returns too, even if it completed the picture; the tail then begins with the
                // next block.
                if (processed.consumed == 0 || offset >= block.frequency.size()) {
                    return {};
                }
                break;
            }
            case rx::DecoderStateKind::Complete:
                // If 1,000 of 4,096 samples completed the picture, the other 3,096 are the start
                // of the tail.
                if (m_refinement.phase == RefinementPhase::Pending) {
                    refine_after_completion(rest_of(block, offset));
                }
                return {};
            case rx::DecoderStateKind::Stopped:
                // Left pending, the refinement would keep awaiting_hand_out false for a stopped
                // picture.
                m_refinement = {};
                return {};
        }
    }
    return {};
}

void ReceiveSession::refine_after_completion(const rx::DemodulatedBlock& rest) {
    rx::RxDecoder& decoder = *m_decoder;
    if (auto appended = decoder.append_rebuild_block(rest); !appended) {
        // A failed phase no longer holds the picture back: it goes out unrefined, and
        // take_refinement_failure reports the error.
        m_refinement = RefinementState::failed(ReceiveError::staging_tail(appended.error()));
        return;
    }
    const std::uint64_t staged = decoder.stagings().rebuild_staged();
    run_refinement_schedule(m_refinement, m_refine, staged, m_front_end.rate(),
                            [&]() -> std::expected<void, DecoderError> {
                                // The schedule needs to know only whether the rebuild worked, so
                                // its value is dropped.
                                auto rebuilt = decoder.rebuild_after_complete();
                                if (!rebuilt) {
                                    return std::unexpected(rebuilt.error());
                                }
                                return {};
                            });
}

void ReceiveSession::hear_call_sign(std::string_view call_sign) {
    // A repeated call sign is kept once, in the order first heard. start_picture empties the list,
    // so it holds what was heard from the picture's start on, including the time after its end.
    if (std::ranges::find(m_fsk_ids, call_sign) == m_fsk_ids.end()) {
        m_fsk_ids.emplace_back(call_sign);
    }
}

std::expected<void, ReceiveError> ReceiveSession::start_over(std::string_view reason) {
    auto fresh = create(m_rate, m_settings, m_log, m_live_rasters);
    if (!fresh) {
        return std::unexpected(std::move(fresh.error()));
    }
    std::optional<ReceivedPicture> kept;
    if (m_decoder && picture_finished()) {
        // A picture already handed out is neither offered again nor logged as discarded.
        if (!m_picture_emitted) {
            kept = offer(reason);
        }
    } else if (m_decoder) {
        log_discard(std::string("it was still in progress when ") + std::string(reason));
    }
    // A picture already finished by a new start goes out first; it is the kept decoder's own when
    // that decoder could not be replaced.
    std::optional<ReceivedPicture> pending = std::move(m_pending_picture);
    *this = std::move(*fresh);
    // Set after the assignment, which would otherwise replace it with the fresh session's own.
    m_pending_picture = pending ? std::move(pending) : std::move(kept);
    return {};
}

// Changes no state, so callers that must not offer a picture twice set m_picture_emitted
// themselves. Nothing comes back without a decoder or when the picture is turned down, and the
// latter is logged with the caller's reason.
std::optional<ReceivedPicture> ReceiveSession::offer(std::string_view reason) const {
    if (!m_decoder) {
        return std::nullopt;
    }
    std::optional<ReceivedPicture> picture = finish_received_picture(
        m_decoder->mode(), m_decoder->state(), m_decoder->picture(), m_started_at, m_fsk_ids);
    if (!picture) {
        log_discard(std::string(TOO_FEW_LINES) + " (" + std::string(reason) + ")");
    }
    return picture;
}

StopResult ReceiveSession::stall() {
    if (!m_decoder) {
        return std::nullopt;
    }
    // Stopped before the offer, so the picture is judged as an ended one.
    if (under_way(*m_decoder)) {
        m_decoder->stop();
    }
    // Image and picture are both taken from the decoder and must exist before the assignment below
    // destroys it. If the rebuild fails they are dropped, and the old session stays with its
    // decoder stopped.
    StopOutcome outcome{picture_to_rgba(m_decoder->picture()), offer("reception started over")};
    auto fresh = create(m_rate, m_settings, m_log, m_live_rasters);
    if (!fresh) {
        return std::unexpected(std::move(fresh.error()));
    }
    *this = std::move(*fresh);
    return outcome;
}

StopResult ReceiveSession::reset() {
    if (m_decoder) {
        return stall();
    }
    // Rebuilt even with no picture to stop, so that the audio heard so far no longer counts.
    auto fresh = create(m_rate, m_settings, m_log, m_live_rasters);
    if (!fresh) {
        return std::unexpected(std::move(fresh.error()));
    }
    *this = std::move(*fresh);
    return std::nullopt;
}

std::optional<ReceivedPicture> ReceiveSession::take_pending_picture() {
    // Moving out of an optional leaves it engaged; the exchange empties it, so the picture goes
    // out once.
    return std::exchange(m_pending_picture, std::nullopt);
}

std::optional<ReceiveError> ReceiveSession::take_refinement_failure() {
    if (m_refinement.phase != RefinementPhase::Failed) {
        return std::nullopt;
    }
    std::optional<ReceiveError> failure = std::move(m_refinement.failure);
    // Back to no refinement, so the same failure is not reported for the next block.
    m_refinement = {};
    return failure;
}

bool ReceiveSession::awaiting_hand_out() const {
    // A failed refinement does not block the hand-out, only a pending one does.
    return picture_finished() && !m_picture_emitted && m_refinement.phase != RefinementPhase::Pending;
}

// True while more samples are still needed: for an FSK ID being read, a picture under way or a
// pending refinement. A picture that merely waits out its 4 s does not count.
bool ReceiveSession::awaits_audio() const {
    if (!m_front_end.fsk_id_idle()) {
        return true;
    }
    return m_decoder &&
           (under_way(*m_decoder) || (m_decoder->state().kind == rx::DecoderStateKind::Complete &&
                                      m_refinement.phase == RefinementPhase::Pending));
}

std::optional<ReceivedPicture> ReceiveSession::hand_out() {
    // Marked before the offer and whatever its result, so a picture with too few lines is turned
    // down and logged once instead of at each block.
    m_picture_emitted = true;
    m_renewal_pending = true;
    return offer("its wait ended");
}

std::optional<ReceivedPicture> ReceiveSession::hand_out_on_stop() {
    // Leaves the refinement phase out, since no further tail will arrive: a picture still pending
    // goes out as it is.
    if (!picture_finished() || m_picture_emitted) {
        return std::nullopt;
    }
    m_picture_emitted = true;
    return offer("reception stopped");
}

std::expected<void, ReceiveError> ReceiveSession::renew_front_end_when_due() {
    // A front end still reading an FSK ID is kept until it is idle, or the call sign would be cut
    // off.
    if (!m_renewal_pending || !m_front_end.fsk_id_idle()) {
        return {};
    }
    // Cleared before the attempt, so a failure is reported once and not retried at each block.
    m_renewal_pending = false;
    // This is the rate after conversion, so the converter stays as it is and fits the new front
    // end.
    auto fresh = rx::ReceiveFrontEnd::create(m_front_end.rate());
    if (!fresh) {
        return std::unexpected(ReceiveError::demodulator(fresh.error()));
    }
    // Uses the user's own restart setting; the next apply_settings adds the exception for a
    // finished picture again.
    configure_front_end(*fresh, m_settings.mode, m_settings.vis_restart, m_settings.vis_strict);
    m_front_end = std::move(*fresh);
    return {};
}

std::optional<RgbaImage> ReceiveSession::changed_raster() {
    if (!m_decoder || m_raster_revision == m_decoder->revision()) {
        return std::nullopt;
    }
    m_raster_revision = m_decoder->revision();
    return picture_to_rgba(m_decoder->picture());
}

// Needs a decoder, whose mode it names; the callers check for one first.
void ReceiveSession::log_discard(std::string_view reason) const {
    if (m_log) {
        m_log(std::string("reception discarded a ") + std::string(sstv::mode_spec(m_decoder->mode()).name) +
              " picture: " + std::string(reason));
    }
}

bool ReceiveSession::picture_finished() const {
    // False without a decoder, so callers may dereference it once this is true.
    return m_decoder && !under_way(*m_decoder);
}

}  // namespace tessaron::rx
