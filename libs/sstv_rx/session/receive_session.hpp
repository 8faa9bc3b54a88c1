// Everything the receive thread throws away when it starts over: the front end with its detectors,
// the line decoder of the picture under way, the call signs heard for that picture, its slant
// refinement and the settings it was built with. Its operations are the session's events (a
// picture starts, samples are lost, reception stalls, a picture is handed out), and it owns the
// rules of which picture survives them.
#pragma once

#include "dsp/rate_converter.hpp"
#include "sstv_rx/decoder/rx_decoder.hpp"
#include "sstv_rx/front_end/front_end.hpp"
#include "sstv_rx/session/look_back.hpp"
#include "sstv_rx/session/receive_controls.hpp"
#include "sstv_rx/session/receive_error.hpp"
#include "sstv_rx/session/received_picture.hpp"
#include "sstv_rx/session/refinement_schedule.hpp"

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tessaron::rx {

// Whether the snapshots carry a copy of the picture under way whenever it changed, at most every
// 33 ms of the clock, for a live view; without one, only the pictures handed out, and the decoder need not
// keep the picture under way up to date (RxDecoder::set_live_picture_shown).
enum class LiveRasters : std::uint8_t { Copied, Omitted };

// Where the session tells why it threw a picture away; any thread's log line writer.
using ReceiveLog = std::function<void(std::string_view)>;

// What stopping the picture under way gave: nothing when there was no decoder.
using StopResult = std::expected<std::optional<StopOutcome>, ReceiveError>;

class ReceiveSession {
  public:
    // Demodulator for a rate the front end refuses (below 6,000 Hz).
    [[nodiscard]] static std::expected<ReceiveSession, ReceiveError> create(
        std::uint32_t rate, const ReceiveSettings& settings, ReceiveLog log,
        LiveRasters live_rasters = LiveRasters::Copied);

    // The settings of a block. A change never touches a running decoder; it is for the next
    // detection only.
    void apply_settings(const ReceiveSettings& block_settings);

    // One block through the front end, what it demodulated before any picture kept for a look
    // back; Demodulator on bad input.
    [[nodiscard]] std::expected<rx::FrontEndBlock, ReceiveError> listen(std::span<const float> samples);

    // A picture was announced: the kept picture is offered again (with the call signs heard
    // since) and a new decoder starts; one recognised from its sync pulses is first fed the look
    // back. Sstv when no decoder can be made for the mode, Decode when the look back fails it.
    [[nodiscard]] std::expected<void, ReceiveError> start_picture(const rx::DetectionEvent& event,
                                                                  bool slant);

    // The block's demodulated values into the decoder, and after completion into its refinement.
    // Decode when decoding fails.
    [[nodiscard]] std::expected<void, ReceiveError> feed(const rx::DemodulatedBlock& block);

    // A call sign heard for the picture under way or waiting for its hand-out.
    void hear_call_sign(std::string_view call_sign);

    // Samples were lost: the session starts over (start_over). A failed rebuild keeps this one.
    [[nodiscard]] std::expected<void, ReceiveError> samples_lost() { return start_over("samples were lost"); }
    // A failure, `reason` its words for the log: the session starts over as on lost samples.
    [[nodiscard]] std::expected<void, ReceiveError> failed(std::string_view reason) {
        return start_over(reason);
    }

    // Stops a decoder still under way, offers its picture (65 % of the lines) and rebuilds the
    // session. A failed rebuild returns its error and keeps this session with the stopped decoder.
    [[nodiscard]] StopResult stall();
    // As stall, but the session is rebuilt also when there was no decoder.
    [[nodiscard]] StopResult reset();

    // The picture finished by a new start or kept across a rebuild, once.
    std::optional<ReceivedPicture> take_pending_picture();
    // A failed refinement's error, once; the picture then goes out unrefined.
    std::optional<ReceiveError> take_refinement_failure();

    // A finished picture is ready for its hand-out: not handed out yet and not being refined.
    bool awaiting_hand_out() const;
    bool call_sign_heard() const { return !m_fsk_ids.empty(); }
    // Whether more audio could still change what the session hands out: a picture under way, the
    // refinement of a completed one, or an FSK ID frame being read. Otherwise silence only runs
    // out the waits, and stopping reception hands a finished picture out as the waits would.
    bool awaits_audio() const;
    // Hands the finished picture out (65 % of its lines, or it is discarded and logged); the front
    // end is renewed once its FSK ID frame has ended.
    std::optional<ReceivedPicture> hand_out();
    // Reception ends: a finished picture not yet handed out goes out now, unrefined when its
    // refinement is still under way (65 % of its lines, as ever).
    std::optional<ReceivedPicture> hand_out_on_stop();
    // Renews the front end after a hand-out once the FSK ID frame under way has ended, so that the
    // extension sent right after the call sign is still read; the decoder stays.
    [[nodiscard]] std::expected<void, ReceiveError> renew_front_end_when_due();

    // A copy of the decoder's picture when its pixels changed since the last copy.
    std::optional<RgbaImage> changed_raster();

    // Kept after completion so the picture stays visible until the next one starts.
    const rx::RxDecoder* decoder() const { return m_decoder ? &*m_decoder : nullptr; }

  private:
    ReceiveSession(rx::ReceiveFrontEnd front_end, ReceiveLog log)
        : m_front_end(std::move(front_end)), m_look_back(m_front_end.rate()), m_log(std::move(log)) {}

    // Tells the log that the decoder's picture was thrown away and why.
    void log_discard(std::string_view reason) const;

    // The session rebuilt because of `reason` (words for the log). A finished picture not yet
    // handed out is kept for the next hand-out, unrefined if its refinement is still pending; one
    // still in progress is discarded, and that is logged. A failed rebuild returns its error and
    // keeps this session as it was, its picture with it.
    [[nodiscard]] std::expected<void, ReceiveError> start_over(std::string_view reason);
    // The decoder's picture to hand out now (65 % of its lines); when there is a decoder but no
    // picture to hand out, the discard is logged with `reason`.
    std::optional<ReceivedPicture> offer(std::string_view reason) const;
    void refine_after_completion(const rx::DemodulatedBlock& rest);
    bool picture_finished() const;

    // Captures at a rate the chain does not run at go through m_converter, into m_converted, first.
    std::optional<dsp::RateConverter> m_converter;
    std::vector<float> m_converted;
    rx::ReceiveFrontEnd m_front_end;  // at the chain's rate, as everything after it
    LookBack m_look_back;             // what the front end demodulated before the picture was recognised
    std::optional<std::uint64_t> m_raster_revision;  // the decoder's revision at the last raster copy
    std::optional<rx::RxDecoder> m_decoder;
    std::vector<std::string> m_fsk_ids;  // distinct call signs since the picture started
    std::optional<std::string> m_started_at;
    std::optional<ReceivedPicture> m_pending_picture;
    RefinementState m_refinement;
    RefinementSchedule m_refine;
    std::uint32_t m_rate = 0;  // the capture's
    bool m_picture_emitted = true;
    bool m_renewal_pending = false;
    ReceiveSettings m_settings;
    ReceiveLog m_log;
    LiveRasters m_live_rasters = LiveRasters::Copied;
};

}  // namespace tessaron::rx
