// The receive front end: turns captured audio into one frequency and one sync strength per sample,
// and on the way runs the tone detectors that find the VIS header, guess the mode from sync pulses,
// correct a mistuned signal and receive the FSK ID. It collects values once a picture has been
// announced or recognised, and those of the samples before apart. Belongs to the receive thread; no
// locking inside.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "dsp/delay_line.hpp"
#include "sstv/image/mode.hpp"
#include "sstv_fskid/decoder.hpp"
#include "sstv_fskid/id.hpp"
#include "sstv_rx/front_end/demodulated_block.hpp"
#include "sstv_rx/front_end/demodulator/band_choice.hpp"
#include "sstv_rx/front_end/demodulator/conditioner.hpp"
#include "sstv_rx/front_end/demodulator/discriminator.hpp"
#include "sstv_rx/front_end/demodulator/error.hpp"
#include "sstv_rx/front_end/demodulator/tone_detector.hpp"
#include "sstv_rx/front_end/sync/afc.hpp"
#include "sstv_rx/front_end/sync/mode_guess.hpp"
#include "sstv_rx/front_end/sync/mode_selection.hpp"
#include "sstv_rx/front_end/sync/zero_crossing.hpp"
#include "sstv_rx/front_end/vis/leader_tuner.hpp"
#include "sstv_rx/front_end/vis/vis_detector.hpp"

namespace tessaron::rx {

enum class DetectionKind : std::uint8_t { Vis, SyncGuess };

// What started (or restarted) the collection of a picture's samples.
struct DetectionEvent {
    DetectionKind kind = DetectionKind::Vis;
    sstv::SstvMode mode = sstv::SstvMode::Robot36;

    friend bool operator==(const DetectionEvent&, const DetectionEvent&) = default;
};

// The result of one capture block. frequency[i] and sync[i] belong to sample first_sample + i.
struct FrontEndBlock {
    std::vector<float> frequency;  // Hz, 0 … 3,000
    std::vector<float> sync;       // 0 … 1
    std::uint64_t first_sample = 0;
    std::optional<DetectionEvent> event;            // the last start or restart in the block
    std::vector<fskid::FskIdValue> call_signs;      // FSK IDs completed in the block, in order
    std::vector<fskid::FskIdExtension> extensions;  // and the extension texts after them
    // While no picture is collected, every sample's values up to the detecting one as well: a
    // picture recognised by its sync pulses began before it was recognised.
    std::vector<float> idle_frequency;
    std::vector<float> idle_sync;
    std::uint64_t idle_first_sample = 0;

    // The collected values as the line decoder takes them; valid while the block lives.
    rx::DemodulatedBlock demodulated() const { return {frequency, sync, first_sample}; }
    rx::DemodulatedBlock idle() const { return {idle_frequency, idle_sync, idle_first_sample}; }
};

class ReceiveFrontEnd {
  public:
    static constexpr std::uint32_t MIN_RATE = 6000;

    // SampleRateTooLow below 6,000 Hz; Filter should a design fail (never from 6,000 Hz on).
    // Starts with the selection VIS only, no decode mode, the AFC off and sample position 0.
    [[nodiscard]] static std::expected<ReceiveFrontEnd, DemodulatorError> create(std::uint32_t rate);

    // Runs every sample of the block. PositionOverflow when the position would pass 2^64 − 1 and
    // NonFiniteSample naming the first NaN or infinity refuse the whole block before any sample is
    // used, leaving the front end unchanged; Filter when an AFC retune is refused (the front end
    // must then be rebuilt). Allocates only the block's collected values.
    [[nodiscard]] std::expected<FrontEndBlock, DemodulatorError> process_block(
        std::span<const float> samples);

    // A different selection forgets the stored sync intervals.
    void set_mode_selection(ModeSelection selection) { m_guess.set_selection(selection); }
    ModeSelection mode_selection() const { return m_guess.selection(); }
    // With vis_restart a VIS header heard during a picture starts the announced one.
    void set_vis_restart(bool on) { m_vis_restart = on; }
    bool vis_restart() const { return m_vis_restart; }
    // A change abandons any VIS header in progress and forgets the leader.
    void set_vis_strict(bool on) { m_vis.set_strict(on); }
    bool vis_strict() const { return m_vis.strict(); }

    std::uint32_t rate() const { return m_rate; }
    // Samples processed so far: the index of the next sample.
    std::uint64_t position() const { return m_position; }
    // The mode whose samples are being collected, none before the first detection.
    std::optional<sstv::SstvMode> decode_mode() const { return m_decode_mode; }
    // False while an FSK ID frame is being read: from its lead until its last symbol or a fault.
    bool fsk_id_idle() const { return m_fsk.idle(); }
    double afc_offset() const { return m_afc.offset(); }
    bool afc_enabled() const { return m_afc.enabled(); }

    std::size_t bandpass_taps() const { return m_conditioner.bandpass_taps(); }
    std::size_t hilbert_taps() const { return m_discriminator.hilbert_taps(); }
    std::size_t phase_lag() const { return m_discriminator.lag(); }
    const ToneBank& tone_bank() const { return m_tones; }
    // The band the next samples are discriminated through.
    Band band() const { return m_band.band(); }
    // Whether the picture is read with the long-lag phase advance of deep noise
    // (PhaseDiscriminator::set_deep); each new picture starts without it.
    bool reads_deep() const { return m_discriminator.deep(); }
    void read_deep() { m_discriminator.set_deep(true); }
    // How often the frequencies read in deep noise repeat (PhaseDiscriminator::deep_repeat_hz).
    double deep_repeat_hz() const { return m_discriminator.deep_repeat_hz(); }

  private:
    ReceiveFrontEnd(std::uint32_t rate, SignalConditioner conditioner, ToneBank tones,
                    PhaseDiscriminator discriminator);

    // Samples the front end takes a stage at a time.
    static constexpr std::size_t STRETCH = 256;

    // The tone detectors and the sync strengths from stretch sample `from` to its end.
    void run_tones(std::span<const double> normalised, std::size_t from);
    // How many values of a block were written to its picture and to its idle vectors.
    struct Collected {
        std::size_t picture = 0;
        std::size_t idle = 0;
    };
    // Everything after the tone detectors for one sample, its values written to the next slots
    // of the block's vectors (sized to the block); true when the AFC moved its offset and the
    // detectors must follow from the next sample on.
    bool process_sample(const Envelopes& envelopes, double ratio, double crossing_hz, double discriminated,
                        std::size_t block_length, FrontEndBlock& block, Collected& collected);
    // Before a picture: tunes to a leader found off 1,900 Hz, and back once no header followed it.
    // True when the tuning changed.
    bool pretune(double crossing_hz);

    ZeroCrossingEstimator m_zero_crossing;
    VisDetector m_vis;
    fskid::FskIdDecoder m_fsk;
    SignalConditioner m_conditioner;
    PhaseDiscriminator m_discriminator;
    ToneBank m_tones;
    AfcTracker m_afc;
    LeaderTuner m_leader;
    std::uint64_t m_pretune_left = 0;  // samples the tuning to a leader still waits for its header
    SyncIntervalGuess m_guess;
    BandChoice m_band;
    std::uint64_t m_position = 0;
    std::uint32_t m_rate;
    bool m_vis_restart = false;
    std::optional<sstv::SstvMode> m_decode_mode;
    // Working space for one stretch, one value per sample of each stage.
    std::vector<double> m_band_passed = std::vector<double>(STRETCH);
    std::vector<double> m_normalised = std::vector<double>(STRETCH);
    std::vector<double> m_discriminated = std::vector<double>(STRETCH);
    std::vector<double> m_crossings = std::vector<double>(STRETCH);
    std::vector<Envelopes> m_envelopes = std::vector<Envelopes>(STRETCH);
    std::vector<double> m_ratios = std::vector<double>(STRETCH);
    // The frequency comes long_filter_delay() samples later than through the shorter Hilbert filter
    // the sync strengths' and the header's timing were set against: the strengths are staged that
    // much later too, and a picture a header started begins that much after the header's end.
    dsp::DelayLine<float> m_staged_ratios;
    std::size_t m_picture_wait = 0;
};

}  // namespace tessaron::rx
