#include "sstv_rx/front_end/front_end.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <utility>
#include <variant>

#include "base/saturating.hpp"

namespace tessaron::rx {
namespace {

// NaN and both infinities: the bit pattern without its sign lies above that of the largest float.
// A leader's header follows within a second; tuned to a leader, the front end waits this long for it.
constexpr double PRETUNE_SECONDS = 1.5;
// A leader this close to the present tuning leaves it alone.
constexpr double MIN_RETUNE_HZ = 5.0;
// How far the AFC may follow a picture announced by its header away from the header's tuning.
constexpr double AFC_TRAVEL_HZ = 15.0;

bool is_finite_sample(float sample) {
    constexpr std::uint32_t largest_finite = std::bit_cast<std::uint32_t>(std::numeric_limits<float>::max());
    return (std::bit_cast<std::uint32_t>(sample) & 0x7FFF'FFFFU) <= largest_finite;
}

}  // namespace

std::expected<ReceiveFrontEnd, DemodulatorError> ReceiveFrontEnd::create(std::uint32_t rate) {
    if (rate < MIN_RATE) {
        return std::unexpected(DemodulatorError::sample_rate_too_low(rate));
    }
    const double fs = rate;
    auto conditioner = SignalConditioner::create(fs);
    if (!conditioner) {
        return std::unexpected(DemodulatorError::filter_failure(conditioner.error()));
    }
    auto tones = ToneBank::create(fs);
    if (!tones) {
        return std::unexpected(DemodulatorError::filter_failure(tones.error()));
    }
    auto discriminator = PhaseDiscriminator::create(fs);
    if (!discriminator) {
        return std::unexpected(DemodulatorError::filter_failure(discriminator.error()));
    }
    return ReceiveFrontEnd(rate, std::move(*conditioner), std::move(*tones), std::move(*discriminator));
}

ReceiveFrontEnd::ReceiveFrontEnd(std::uint32_t rate, SignalConditioner conditioner, ToneBank tones,
                                 PhaseDiscriminator discriminator)
    : m_zero_crossing(rate),
      m_vis(rate),
      m_fsk(rate),
      m_conditioner(std::move(conditioner)),
      m_discriminator(std::move(discriminator)),
      m_tones(std::move(tones)),
      m_afc(rate),
      m_leader(rate),
      m_guess(rate),
      m_band(rate),
      m_rate(rate),
      m_staged_ratios(m_discriminator.long_filter_delay()) {}

std::expected<FrontEndBlock, DemodulatorError> ReceiveFrontEnd::process_block(
    std::span<const float> samples) {
    if (samples.size() > std::numeric_limits<std::uint64_t>::max() - m_position) {
        return std::unexpected(DemodulatorError{DemodulatorErrorKind::PositionOverflow});
    }
    if (const auto bad = std::ranges::find_if_not(samples, is_finite_sample); bad != samples.end()) {
        return std::unexpected(DemodulatorError::non_finite_sample(
            m_position + static_cast<std::uint64_t>(bad - samples.begin())));
    }
    FrontEndBlock block;
    block.first_sample = m_position;
    block.idle_first_sample = m_position;
    // The collected values are written in place and the vectors cut to their count at the end.
    Collected collected;
    if (m_decode_mode) {
        block.frequency.resize(samples.size());
        block.sync.resize(samples.size());
    } else {
        block.idle_frequency.resize(samples.size());
        block.idle_sync.resize(samples.size());
    }
    // Everything but the tone detectors runs without feedback, a stretch at a time. The detectors
    // follow the AFC: they run ahead over the stretch, and a retune inside it takes them back to
    // the retuning sample and on from there with the new tuning.
    // Stretches start at whole multiples of STRETCH samples, so the band switches at the same sample
    // whatever the blocks.
    for (std::size_t start = 0, count = 0; start < samples.size(); start += count) {
        const std::size_t into = static_cast<std::size_t>(m_position % STRETCH);
        count = std::min(STRETCH - into, samples.size() - start);
        // A picture is read through one band. The wide one is taken up only inside a VIS header:
        // a picture found by its sync pulses alone is read through the narrow band, on which its
        // start is judged.
        if (into == 0 && !m_decode_mode) {
            m_band.switch_when_due(m_vis.in_header());
        }
        const std::span<double> band_passed = std::span(m_band_passed).first(count);
        const std::span<double> normalised = std::span(m_normalised).first(count);
        const std::span<double> hz = std::span(m_discriminated).first(count);
        const std::span<double> crossings = std::span(m_crossings).first(count);
        const std::span<Envelopes> envelopes = std::span(m_envelopes).first(count);
        std::copy_n(samples.begin() + static_cast<std::ptrdiff_t>(start), count, band_passed.begin());
        m_conditioner.process_block(band_passed, band_passed, normalised, m_band.band());
        m_discriminator.process_block(band_passed, hz);
        // The band is chosen only before a picture, and the front end reads one picture after
        // another through the band the first took up: from then on nothing reads the choice.
        if (!m_decode_mode) {
            m_band.observe(hz, m_afc.offset());
        }
        m_zero_crossing.process_block(band_passed, crossings);

        ToneBank::State tones_from = m_tones.state();
        std::size_t from = 0;
        run_tones(normalised, 0);
        for (std::size_t k = 0; k < count; ++k) {
            if (!process_sample(envelopes[k], m_ratios[k], crossings[k], hz[k], samples.size(), block,
                                collected)) {
                continue;
            }
            m_tones.restore(tones_from);
            m_tones.process_block(normalised.subspan(from, k + 1 - from),
                                  envelopes.subspan(from, k + 1 - from));
            if (auto tuned = m_tones.retune(m_afc.offset()); !tuned) {
                return std::unexpected(DemodulatorError::filter_failure(tuned.error()));
            }
            tones_from = m_tones.state();
            from = k + 1;
            run_tones(normalised, from);
        }
    }
    block.frequency.resize(collected.picture);
    block.sync.resize(collected.picture);
    block.idle_frequency.resize(collected.idle);
    block.idle_sync.resize(collected.idle);
    return block;
}

void ReceiveFrontEnd::run_tones(std::span<const double> normalised, std::size_t from) {
    const std::size_t count = normalised.size() - from;
    const std::span<Envelopes> envelopes = std::span(m_envelopes).subspan(from, count);
    m_tones.process_block(normalised.subspan(from), envelopes);
    sync_ratios(envelopes, std::span(m_ratios).subspan(from, count));
}

// Inlined into the sample loop: called apart, it saves and restores a dozen registers per sample.
[[gnu::always_inline]] inline bool ReceiveFrontEnd::process_sample(const Envelopes& envelopes, double ratio,
                                                                   double crossing_hz, double discriminated,
                                                                   std::size_t block_length,
                                                                   FrontEndBlock& block,
                                                                   Collected& collected) {
    std::optional<DetectionEvent> event;
    if (const auto mode = m_vis.step(envelopes, ratio)) {
        event = DetectionEvent{DetectionKind::Vis, *mode};
    } else if (!m_decode_mode && !m_guess.selection().is_vis_only()) {
        // During a picture only a header restarts it, so the sync pulses are no longer guessed from.
        if (const auto guessed = m_guess.step(ratio)) {
            event = DetectionEvent{DetectionKind::SyncGuess, *guessed};
        }
    }

    if (auto fsk = m_fsk.step(envelopes[Envelopes::MARK], envelopes[Envelopes::SPACE])) {
        if (auto* call = std::get_if<fskid::FskIdValue>(&*fsk)) {
            block.call_signs.push_back(*call);
        } else {
            block.extensions.push_back(std::get<fskid::FskIdExtension>(*fsk));
        }
    }

    bool retune = m_afc.step_reading(ratio, crossing_hz);
    if (!m_decode_mode) {
        retune = pretune(crossing_hz) || retune;
    }
    const double frequency = std::clamp(discriminated - m_afc.offset(), 0.0, PhaseDiscriminator::MAX_HZ);
    ++m_position;
    const float staged_ratio = m_staged_ratios.push(static_cast<float>(ratio));
    if (!m_decode_mode) {
        block.idle_frequency[collected.idle] = static_cast<float>(frequency);
        block.idle_sync[collected.idle] = staged_ratio;
        ++collected.idle;
    }

    if (event && (!m_decode_mode || (event->kind == DetectionKind::Vis && m_vis_restart))) {
        // A new picture: what was collected before it in this block belongs to the old one.
        m_decode_mode = event->mode;
        block.frequency.resize(block_length);
        block.sync.resize(block_length);
        collected.picture = 0;
        // A header's picture begins once the frequency has caught up with the header; one found by
        // its sync pulses goes on from the samples looked back at, without a gap.
        m_picture_wait = event->kind == DetectionKind::Vis ? m_staged_ratios.length() : 0;
        block.first_sample = m_position + m_picture_wait;
        block.event = event;
        // Only a header confirms the leader's tuning; sync pulses alone start from the nominal one.
        if (event->kind == DetectionKind::SyncGuess && m_pretune_left > 0) {
            m_afc.preset(0.0);
            retune = true;
        }
        m_pretune_left = 0;
        m_afc.enable();
        if (event->kind == DetectionKind::Vis) {
            m_afc.hold_near_present(AFC_TRAVEL_HZ);
        }
        m_discriminator.set_deep(false);
    } else if (m_decode_mode && m_picture_wait > 0) {
        --m_picture_wait;
    } else if (m_decode_mode) {
        if (collected.picture == 0) {
            block.first_sample = m_position - 1;
        }
        block.frequency[collected.picture] = static_cast<float>(frequency);
        block.sync[collected.picture] = staged_ratio;
        ++collected.picture;
    }
    return retune;
}

bool ReceiveFrontEnd::pretune(double crossing_hz) {
    bool retuned = false;
    if (m_pretune_left > 0 && --m_pretune_left == 0) {
        m_afc.preset(0.0);
        retuned = true;
    }
    const std::optional<double> offset = m_leader.step(crossing_hz);
    if (!offset || m_vis.in_header()) {
        return retuned;
    }
    if (std::fabs(*offset - m_afc.offset()) < MIN_RETUNE_HZ) {
        if (m_afc.offset() != 0.0) {
            m_pretune_left = base::saturating_round<std::uint64_t>(PRETUNE_SECONDS * m_rate);
        }
        return retuned;
    }
    m_afc.preset(*offset);
    m_pretune_left = base::saturating_round<std::uint64_t>(PRETUNE_SECONDS * m_rate);
    return true;
}

}  // namespace tessaron::rx
