// Design of the band-pass FIRs that the receive front end puts ahead of everything else: a sinc
// low-pass, unwindowed or under a Blackman window, shifted to the band centre. It yields taps for
// FirFilter::create.
#pragma once

#include <cstdint>
#include <expected>
#include <vector>

#include "dsp/filter_error.hpp"

namespace tessaron::dsp {

// Unwindowed taps cut the band sharply but ring at a step; the Blackman window trades a wider
// transition at each edge (some 5.5 × rate ÷ taps) for sidelobes below −58 dB and almost no ringing.
enum class FirWindow : std::uint8_t { None, Blackman };

struct FirSpec {
    std::uint32_t order = 0;   // the filter has order + 1 taps; must be even and non-zero
    double sample_rate = 0.0;  // Hz
    double low_hz = 0.0;
    double high_hz = 0.0;
    double attenuation_db = 0.0;  // carried, no part in the band-pass design
    double gain = 1.0;
    std::uint8_t kind = 2;  // 2 = band-pass, the only kind designed
    FirWindow window = FirWindow::None;
};

// order + 1 symmetric taps with a gain close to `gain` inside the band, or InvalidOrder,
// InvalidRate or InvalidFrequency. Nothing is allocated for a spec that fails validation.
[[nodiscard]] std::expected<std::vector<double>, FilterError> design_fir_bandpass(const FirSpec& spec);

}  // namespace tessaron::dsp
