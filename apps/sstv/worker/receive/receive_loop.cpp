/*
 * Turns capture blocks into reception snapshots. A block goes through the session's front end,
 * which may report the start of a picture and yields demodulated samples for the decoder; a
 * completed decoder may then be refined before its picture is handed out. The waits decide when a
 * stalled reception restarts and when a finished picture is due. Errors met on the way are
 * remembered and leave with a snapshot, while the session is rebuilt or kept so that reception
 * goes on.
 */
#include "worker/receive/receive_loop.hpp"

#include "audio/capture.hpp"
#include "base/invariant.hpp"
#include "sstv/rx/decoder/block_driver.hpp"
#include "worker/receive/decoder_progress.hpp"

#include <algorithm>
#include <chrono>
#include <utility>

namespace tessaron::app {
namespace {

// Limits the raster to about 30 conversions a second.
constexpr std::chrono::milliseconds RASTER_INTERVAL{33};

// Moves the sample position along with the data: offset 300 into a block that begins at sample
// 10,000 gives a block beginning at 10,300. The offset must not exceed the length of either span.
sstv::DemodulatedBlock rest_of(const sstv::DemodulatedBlock& block, std::size_t offset) {
    return {block.frequency.subspan(offset), block.sync.subspan(offset), block.first_sample + offset};
}

// Keeps the order of first hearing: A, B, A leaves A, B.
void append_distinct(std::vector<std::string>& list, std::string_view text) {
    if (std::ranges::find(list, text) == list.end()) {
        list.emplace_back(text);
    }
}

}  // namespace

// Setting the raster time one interval back lets the first block convert a raster at once, as the
// elapsed time is already 33 ms.
ReceiveLoop::ReceiveLoop(ReceiveSession session, ReceiveClock::Instant now)
    : m_session(std::move(session)), m_waits(now), m_raster_at(now - RASTER_INTERVAL) {}

std::expected<ReceiveLoop, AppError> ReceiveLoop::create(std::uint32_t rate, const ReceiveSettings& settings,
                                                         ReceiveClock::Instant now) {
    auto session = ReceiveSession::create(rate, settings);
    if (!session) {
        return std::unexpected(std::move(session.error()));
    }
    return ReceiveLoop(std::move(*session), now);
}

// A failed session reset gives a snapshot without a stop outcome, but the snapshot is still built
// and the waits still start over.
ReceiveSnapshot ReceiveLoop::reset(std::uint64_t lost_total, ReceiveClock::Instant now) {
    std::optional<StopOutcome> stopped;
    if (auto outcome = m_session.reset()) {
        stopped = std::move(*outcome);
    } else {
        remember_error(std::move(outcome.error()));
    }
    ReceiveSnapshot snapshot =
        build_receive_snapshot(std::move(stopped), m_call_signs, m_extensions, m_progress, lost_total,
                               std::exchange(m_last_error, {}));
    m_waits.start_over(now);
    return snapshot;
}

bool ReceiveLoop::start_over(std::string_view reason) {
    // A picture already finished by a new start is still handed out; it is the kept decoder's
    // when that decoder could not be replaced.
    std::optional<ReceivedPicture> pending = std::move(m_session.pending_picture);
    auto kept = m_session.start_over(reason);
    if (!kept) {
        // Put back because the session stays in use after the failure, and its finished picture
        // would otherwise be lost.
        m_session.pending_picture = std::move(pending);
        return false;
    }
    // There is room for one picture, and the one that was already waiting goes before the kept
    // one.
    m_session.pending_picture = pending ? std::move(pending) : std::move(*kept);
    return true;
}

void ReceiveLoop::rebuild_after_failure(AppError error) {
    // The text is made before the error is moved away on the next line.
    const std::string reason = "reception failed: " + to_string(error);
    remember_error(std::move(error));
    start_over(reason);  // its own failure is dropped, keeping the old session
}

// Returns false when no decoder could be made; the caller then leaves the current block undecoded.
bool ReceiveLoop::start_picture(const rx::DetectionEvent& event, bool slant) {
    if (m_session.decoder) {
        // Handed out again even when it already was: the call signs heard since come with it.
        m_session.pending_picture = offer_picture(m_session);
    }
    // Built beside the old decoder, which is replaced after success, so the failure path still
    // finds the session whole.
    auto decoder =
        sstv::RxDecoder::create(event.mode, m_session.rate, event.kind == rx::DetectionKind::Vis, slant);
    if (!decoder) {
        rebuild_after_failure(AppError::sstv(decoder.error()));
        return false;
    }
    m_session.decoder.emplace(std::move(*decoder));
    // Forgets the last drawn revision, since the new decoder could reach the same number and its
    // raster would then be taken for unchanged.
    m_session.raster_revision.reset();
    m_session.picture_emitted = false;
    m_session.renewal_pending = false;
    // With slant on, the pending phase holds back the finished picture until the refinement has
    // left that phase.
    m_session.refinement = slant ? RefinementState::pending() : RefinementState{};
    m_session.refine = {};
    m_session.started_at = reception_timestamp();
    // These belong to one picture and decide its wait; the loop's own list of call signs carries
    // on across pictures.
    m_session.fsk_ids.clear();
    return true;
}

// Loops because the decoder can change state inside a block. If it completes after 1,000 of 4,096
// samples, the next pass sees Complete and passes the remaining 3,096 to the refinement. If it
// completes on the very last sample, the function returns first and the refinement begins with the
// next block.
void ReceiveLoop::feed_decoder(const sstv::DemodulatedBlock& block) {
    std::size_t offset = 0;
    while (m_session.decoder) {
        sstv::RxDecoder& decoder = *m_session.decoder;
        switch (decoder.state().kind) {
            case sstv::DecoderStateKind::Waiting:
            case sstv::DecoderStateKind::Receiving: {
                const sstv::DemodulatedBlock rest = rest_of(block, offset);
                const sstv::ProcessedBlock processed = sstv::process_block(decoder, rest);
                if (!processed.status) {
                    // The position counts from the start of the stream, since the rest already
                    // includes the offset. The rebuild may replace the decoder, so the reference
                    // above must not be used after it.
                    rebuild_after_failure(
                        AppError::decode(rest.first_sample + processed.consumed, processed.status.error()));
                    return;
                }
                offset += processed.consumed;
                // A decoder that takes nothing would otherwise keep this loop running forever on
                // the same samples.
                if (processed.consumed == 0 || offset >= block.frequency.size()) {
                    return;
                }
                break;
            }
            case sstv::DecoderStateKind::Complete:
                if (m_session.refinement.phase == RefinementPhase::Pending) {
                    refine_after_completion(rest_of(block, offset));
                }
                return;
            case sstv::DecoderStateKind::Stopped:
                // Clears a pending refinement that will no longer run here.
                m_session.refinement = {};
                return;
        }
    }
}

void ReceiveLoop::refine_after_completion(const sstv::DemodulatedBlock& rest) {
    sstv::RxDecoder& decoder = *m_session.decoder;
    // The tail is appended before the rebuild is scheduled, so the staged length below already
    // counts it.
    if (auto appended = sstv::append_rebuild_block(decoder, rest); !appended) {
        m_session.refinement = RefinementState::failed(AppError::staging_tail(appended.error()));
        return;
    }
    const std::uint64_t staged = decoder.rebuild_staging() ? decoder.rebuild_staging()->len() : 0;
    // The rebuild is passed as a callback and works on the decoder in place; its result is dropped
    // here and just the error is passed on.
    run_refinement_schedule(m_session.refinement, m_session.refine, staged, m_session.rate,
                            [&]() -> std::expected<void, sstv::SstvError> {
                                auto rebuilt = decoder.rebuild_after_complete();
                                if (!rebuilt) {
                                    return std::unexpected(rebuilt.error());
                                }
                                return {};
                            });
}

// Call signs go into two lists: one for the snapshots of the whole reception and one for the
// current picture.
void ReceiveLoop::note_fsk_ids(const rx::FrontEndBlock& block) {
    for (const fskid::FskIdValue& call_sign : block.call_signs) {
        append_distinct(m_call_signs, call_sign.text());
        append_distinct(m_session.fsk_ids, call_sign.text());
    }
    for (const fskid::FskIdExtension& extension : block.extensions) {
        append_distinct(m_extensions, extension.text());
    }
}

// The order matters: settings and losses come before demodulation, decoding before the waits, and
// the snapshot before the front end is renewed.
ReceiveSnapshot ReceiveLoop::process_block(std::span<const float> samples, std::uint64_t lost,
                                           std::uint64_t lost_total, const ReceiveSettings& settings,
                                           ReceiveClock::Instant now) {
    base::check_invariant(samples.size() <= audio::CAPTURE_BLOCK_SAMPLES,
                          "a capture block holds at most 4,096 samples");
    m_session.apply_settings(settings);
    // After a gap the old decoder must not go on with samples that no longer follow. A successful
    // new start is not an error; the loss then shows in the lost sample count.
    if (lost > 0 && !start_over("samples were lost")) {
        remember_error(AppError::capture_overrun());
    }

    if (auto block = m_session.front_end.process_block(samples); !block) {
        rebuild_after_failure(AppError::demodulator(block.error()));
    } else {
        // A block without an event counts as started, so an existing decoder keeps being fed. With
        // an event, the new decoder must exist first.
        const bool started = !block->event || start_picture(*block->event, settings.slant);
        if (started && m_session.decoder && !block->frequency.empty()) {
            feed_decoder(block->demodulated());
        }
        // Comes after start_picture, which clears the picture's list, so call signs in the
        // starting block count for the new picture.
        note_fsk_ids(*block);
        // An error already waiting goes first, and the refinement stays failed until a later block
        // can report it. Resetting it afterwards keeps it from being reported again.
        if (!m_last_error && m_session.refinement.phase == RefinementPhase::Failed) {
            m_last_error = std::move(m_session.refinement.failure);
            m_session.refinement = {};
        }
    }

    std::optional<ReceivedPicture> picture = std::exchange(m_session.pending_picture, {});
    // A picture going out restarts the waits, so the next one does not inherit the time already
    // passed.
    if (picture) {
        m_waits.start_over(now);
    }

    DecoderProgress progress = decoder_progress(m_session.decoder ? &*m_session.decoder : nullptr);
    std::optional<StopOutcome> stopped;
    if (m_waits.note_block_state(progress.state, now)) {
        if (auto outcome = m_session.restart_after_stall()) {
            stopped = std::move(*outcome);
        } else {
            remember_error(std::move(outcome.error()));
        }
        // Read again because the restart may have changed the decoder, and the snapshot must not
        // show the stalled state.
        progress = decoder_progress(m_session.decoder ? &*m_session.decoder : nullptr);
        m_waits.restarted(progress.state, now);
    }
    // Without a value the last fraction stays in the snapshot, as when a picture has stopped.
    if (progress.progress) {
        m_progress = *progress.progress;
    }
    if (stopped && !picture) {
        picture = std::move(stopped->picture);
    }

    // One picture per snapshot: a finished one waits a block when another goes out in this one.
    bool due = false;
    if (!picture && m_session.picture_finished() && !m_session.picture_emitted &&
        m_session.refinement.phase != RefinementPhase::Pending) {
        // The wait depends on whether a call sign was heard for this picture, so one arriving
        // later can change the answer.
        due = m_waits.picture_due(!m_session.fsk_ids.empty(), now);
        if (due) {
            picture = m_session.hand_out("its wait ended");
        }
    }

    std::optional<RgbaImage> raster;
    if (stopped) {
        // Taken from the stop outcome, because the picture it shows may no longer be in the
        // session.
        raster = std::move(stopped->raster);
    } else if (m_session.decoder && now - m_raster_at >= RASTER_INTERVAL &&
               m_session.raster_revision != m_session.decoder->revision()) {
        // With a raster at 0 ms, a block at 20 ms converts none and a block at 40 ms does,
        // provided the decoder's revision has changed.
        raster = picture_to_rgba(m_session.decoder->picture());
        m_session.raster_revision = m_session.decoder->revision();
        m_raster_at = now;
    }

    ReceiveSnapshot snapshot{
        .state = progress.state,
        .call_signs = m_call_signs,
        .extensions = m_extensions,
        .raster = std::move(raster),
        .picture = std::move(picture),
        .error = std::exchange(m_last_error, {}),
        .lost_samples = lost_total,
        .progress = m_progress,
        .mode = m_session.decoder ? static_cast<std::uint8_t>(m_session.decoder->mode()) : NO_RECEIVE_MODE,
    };

    // Marks the picture as emitted so that later blocks do not hand it out again while the same
    // decoder stays in place.
    if (due) {
        m_session.picture_emitted = true;
        m_session.renewal_pending = true;
        m_waits.clear_fsk_wait();
    }
    // The renewal can stay pending over several blocks, so that a call sign still being received
    // is not cut off.
    if (m_session.renewal_pending && m_session.front_end.fsk_id_idle()) {
        m_session.renewal_pending = false;
        if (auto renewed = m_session.renew_front_end(); !renewed) {
            // The snapshot is already built, so this error goes out with a later one.
            remember_error(std::move(renewed.error()));
        }
    }
    return snapshot;
}

}  // namespace tessaron::app
