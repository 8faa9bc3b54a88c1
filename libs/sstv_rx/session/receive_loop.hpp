// What the receive thread does with each capture block: runs it through the session's front end
// and decoder, collects the FSK IDs, refines a finished picture's slant, waits for its call sign,
// hands it out and builds the snapshot to publish. It also keeps what survives every rebuild of the
// session: the FSK IDs heard since the thread started, the error still to report and the waits.
#pragma once

#include "sstv_rx/session/decoder_progress.hpp"
#include "sstv_rx/session/picture_waits.hpp"
#include "sstv_rx/session/receive_clock.hpp"
#include "sstv_rx/session/receive_controls.hpp"
#include "sstv_rx/session/receive_error.hpp"
#include "sstv_rx/session/receive_session.hpp"
#include "sstv_rx/session/receive_snapshot.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tessaron::rx {

class ReceiveLoop {
  public:
    // The session for the capture's rate; Demodulator when the rate is too low for SSTV.
    [[nodiscard]] static std::expected<ReceiveLoop, ReceiveError> create(
        std::uint32_t rate, const ReceiveSettings& settings, ReceiveClock::Instant now, ReceiveLog log,
        LiveRasters live_rasters = LiveRasters::Copied);

    // One block of up to 4,096 samples; `lost` samples were lost just before it and `lost_total`
    // is the capture's count so far. Returns the snapshot to publish.
    ReceiveSnapshot process_block(std::span<const float> samples, std::uint64_t lost,
                                  std::uint64_t lost_total, const ReceiveSettings& settings,
                                  ReceiveClock::Instant now);

    // Throws the picture in progress away (handing it out when it has enough lines) and starts
    // over, for a user reset or the start of a hold. Returns the Waiting snapshot to publish.
    ReceiveSnapshot reset(std::uint64_t lost_total, ReceiveClock::Instant now);

    // Reception ends: the snapshot that hands out a finished picture still waiting for its call
    // sign or its refinement, or nothing when there is none.
    std::optional<ReceiveSnapshot> stop(std::uint64_t lost_total);

    const ReceiveSession& session() const { return m_session; }
    bool awaits_audio() const { return m_session.awaits_audio(); }

  private:
    ReceiveLoop(ReceiveSession session, ReceiveLog log, ReceiveClock::Instant now, LiveRasters live_rasters);

    void note_fsk_ids(const rx::FrontEndBlock& block);
    // Rebuilds after a failure; the rebuild's own failure is dropped, keeping the old session.
    void rebuild_after_failure(ReceiveError error);
    // Logs the failure and keeps it for the next snapshot, replacing one not yet published.
    void remember_error(ReceiveError error);
    // The snapshot of the session as it stands, with the block's raster and picture; takes the
    // error still to report.
    ReceiveSnapshot snapshot_of(const DecoderProgress& progress, std::optional<RgbaImage> raster,
                                std::optional<ReceivedPicture> picture, std::uint64_t lost_total);

    ReceiveSession m_session;
    ReceiveLog m_log;
    std::vector<std::string> m_call_signs;  // since the thread started
    std::vector<std::string> m_extensions;
    std::optional<ReceiveError> m_last_error;  // not yet published
    float m_progress = 0.0f;
    PictureWaits m_waits;
    ReceiveClock::Instant m_raster_at;
    LiveRasters m_live_rasters;
};

}  // namespace tessaron::rx
