/*
 * Takes one capture block from samples to the snapshot to publish. process_block first brings the
 * session up to date, then listens, starts or feeds a picture and notes the FSK IDs, and only
 * after that decides on stalls, hand-outs and the raster. Failures do not leave the block: they
 * are remembered and travel in a snapshot, which empties the slot. The session owns the decoder
 * and can be replaced along the way, so progress is read again after a stall.
 */
#include "sstv_rx/session/receive_loop.hpp"

#include "audio/capture.hpp"
#include "base/invariant.hpp"

#include <algorithm>
#include <chrono>
#include <utility>

namespace tessaron::rx {
namespace {

// Limits live raster copies to about 30 a second (1000 / 33).
constexpr std::chrono::milliseconds RASTER_INTERVAL{33};

void append_distinct(std::vector<std::string>& list, std::string_view text) {
    if (std::ranges::find(list, text) == list.end()) {
        list.emplace_back(text);
    }
}

}  // namespace

// The raster instant starts one interval in the past, so the first block may already show a
// raster.
ReceiveLoop::ReceiveLoop(ReceiveSession session, ReceiveLog log, ReceiveClock::Instant now,
                         LiveRasters live_rasters)
    : m_session(std::move(session)),
      m_log(std::move(log)),
      m_waits(now),
      m_raster_at(now - RASTER_INTERVAL),
      m_live_rasters(live_rasters) {}

std::expected<ReceiveLoop, ReceiveError> ReceiveLoop::create(std::uint32_t rate,
                                                             const ReceiveSettings& settings,
                                                             ReceiveClock::Instant now, ReceiveLog log,
                                                             LiveRasters live_rasters) {
    // The session gets a copy of the log here; the original is moved into the loop afterwards, so
    // the two steps cannot change places.
    auto session = ReceiveSession::create(rate, settings, log, live_rasters);
    if (!session) {
        return std::unexpected(std::move(session.error()));
    }
    return ReceiveLoop(std::move(*session), std::move(log), now, live_rasters);
}

ReceiveSnapshot ReceiveLoop::reset(std::uint64_t lost_total, ReceiveClock::Instant now) {
    std::optional<StopOutcome> stopped;
    if (auto outcome = m_session.reset()) {
        stopped = std::move(*outcome);
    } else {
        remember_error(std::move(outcome.error()));
    }
    // Also built when the reset failed, then without a picture or raster but with the error just
    // remembered.
    ReceiveSnapshot snapshot =
        build_receive_snapshot(std::move(stopped), m_call_signs, m_extensions, m_progress, lost_total,
                               std::exchange(m_last_error, {}));
    m_waits.start_over(now);
    return snapshot;
}

std::optional<ReceiveSnapshot> ReceiveLoop::stop(std::uint64_t lost_total) {
    std::optional<ReceivedPicture> picture = m_session.hand_out_on_stop();
    if (!picture) {
        return std::nullopt;
    }
    return snapshot_of(decoder_progress(m_session.decoder()), std::nullopt, std::move(picture), lost_total);
}

void ReceiveLoop::remember_error(ReceiveError error) {
    if (m_log) {
        // The line is made before the error is moved from.
        m_log(failure_log_line(error));
    }
    m_last_error = std::move(error);
}

void ReceiveLoop::rebuild_after_failure(ReceiveError error) {
    remember_error(std::move(error));
    // The rebuild's own failure is dropped, keeping the old session: the first error is told.
    [[maybe_unused]] const auto rebuilt = m_session.failed("reception failed");
}

void ReceiveLoop::note_fsk_ids(const rx::FrontEndBlock& block) {
    for (const fskid::FskIdValue& call_sign : block.call_signs) {
        append_distinct(m_call_signs, call_sign.text());
        // Told even when the loop's list already has the call sign: the session's list belongs to
        // one picture, so a station heard during an earlier picture is still credited with this
        // one.
        m_session.hear_call_sign(call_sign.text());
    }
    for (const fskid::FskIdExtension& extension : block.extensions) {
        append_distinct(m_extensions, extension.text());
    }
}

ReceiveSnapshot ReceiveLoop::process_block(std::span<const float> samples, std::uint64_t lost,
                                           std::uint64_t lost_total, const ReceiveSettings& settings,
                                           ReceiveClock::Instant now) {
    base::check_invariant(samples.size() <= audio::CAPTURE_BLOCK_SAMPLES,
                          "a capture block holds at most 4,096 samples");
    m_session.apply_settings(settings);
    // Handled before listening, because the gap lies ahead of the block's first sample.
    if (lost > 0 && !m_session.samples_lost()) {
        remember_error(ReceiveError::capture_overrun());
    }

    if (auto block = m_session.listen(samples); !block) {
        rebuild_after_failure(std::move(block.error()));
    } else {
        // A failed start goes through a rebuild; feeding the block after it would hand the new
        // picture's samples to whatever decoder is left.
        bool started = true;
        if (block->event) {
            if (auto picture_started = m_session.start_picture(*block->event, settings.slant);
                !picture_started) {
                rebuild_after_failure(std::move(picture_started.error()));
                started = false;
            }
        }
        if (started && m_session.decoder() && !block->frequency.empty()) {
            if (auto fed = m_session.feed(block->demodulated()); !fed) {
                rebuild_after_failure(std::move(fed.error()));
            }
        }
        // Comes after start_picture, which clears the picture's call signs, and before the
        // hand-out below, so a call sign in this block can end the wait at once.
        note_fsk_ids(*block);
        // An error already waiting is kept, and the refinement's failure then stays in the session
        // instead of replacing it.
        if (!m_last_error) {
            if (auto refinement_failure = m_session.take_refinement_failure()) {
                remember_error(std::move(*refinement_failure));
            }
        }
    }

    std::optional<ReceivedPicture> picture = m_session.take_pending_picture();
    if (picture) {
        // The deadline belonged to the picture now going out; the next one must get its full 4 s.
        m_waits.start_over(now);
    }

    DecoderProgress progress = decoder_progress(m_session.decoder());
    std::optional<StopOutcome> stopped;
    if (m_waits.note_block_state(progress.state, now)) {
        if (auto outcome = m_session.stall()) {
            stopped = std::move(*outcome);
        } else {
            remember_error(std::move(outcome.error()));
        }
        progress = decoder_progress(m_session.decoder());
        // Needed even when the restart failed: note_block_state keeps its old instant when it
        // reports a stall, so the next block would report one again.
        m_waits.restarted(progress.state, now);
    }
    if (progress.progress) {
        m_progress = *progress.progress;
    }
    // A pending picture taken above has just set the count to `now`, so no stall can follow in the
    // same block and compete with it.
    if (stopped && !picture) {
        picture = std::move(stopped->picture);
    }

    // One picture per snapshot: a finished one waits a block when another goes out in this one.
    if (!picture && m_session.awaiting_hand_out() && m_waits.picture_due(m_session.call_sign_heard(), now)) {
        picture = m_session.hand_out();
        // picture_due sets the deadline and is asked only about a picture awaiting hand-out, so
        // time spent on the refinement does not count towards the 4 s.
        m_waits.clear_fsk_wait();
    }

    std::optional<RgbaImage> raster;
    // A stalled picture's last raster goes out whatever the interval and the live raster setting.
    if (stopped) {
        raster = std::move(stopped->raster);
    } else if (m_live_rasters == LiveRasters::Copied && now - m_raster_at >= RASTER_INTERVAL) {
        raster = m_session.changed_raster();
        if (raster) {
            // Moves only when a copy was made: after a copy at 100 ms and no change at 140 ms, a
            // change at 150 ms still goes out at once.
            m_raster_at = now;
        }
    }

    ReceiveSnapshot snapshot = snapshot_of(progress, std::move(raster), std::move(picture), lost_total);
    // Runs after the snapshot is built, so a failure here is told in the next one.
    if (auto renewed = m_session.renew_front_end_when_due(); !renewed) {
        remember_error(std::move(renewed.error()));
    }
    return snapshot;
}

ReceiveSnapshot ReceiveLoop::snapshot_of(const DecoderProgress& progress, std::optional<RgbaImage> raster,
                                         std::optional<ReceivedPicture> picture, std::uint64_t lost_total) {
    // The decoder outlives its picture's hand-out, so the mode stays shown until the session is
    // rebuilt or another picture starts.
    const rx::RxDecoder* decoder = m_session.decoder();
    return ReceiveSnapshot{
        .state = progress.state,
        .call_signs = m_call_signs,
        .extensions = m_extensions,
        .raster = std::move(raster),
        .picture = std::move(picture),
        .error = std::exchange(m_last_error, {}),
        .lost_samples = lost_total,
        .progress = m_progress,
        .mode = decoder ? static_cast<std::uint8_t>(decoder->mode()) : NO_RECEIVE_MODE,
    };
}

}  // namespace tessaron::rx
