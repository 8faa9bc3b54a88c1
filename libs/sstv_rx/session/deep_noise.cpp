#include "sstv_rx/session/deep_noise.hpp"

#include <cstdint>

namespace tessaron::rx {
namespace {

// The rows whose sync pulses the noise gauge has measured before it decides.
constexpr std::uint64_t MEASURED_ROWS = 8;
// The short lag's sync variance at some 3 dB SNR in 3 kHz: it is some 57,000 Hz² at 5 dB, where the
// long lag still loses a little on detailed pictures, and 150,000 Hz² at 0 dB, where it gains.
constexpr double DEEP_VARIANCE_HZ2 = 90'000.0;

}  // namespace

void follow_deep_noise(ReceiveFrontEnd& front_end, const RxDecoder& decoder) {
    if (!front_end.reads_deep() && decoder.started_by_vis() && decoder.rows_counted() >= MEASURED_ROWS &&
        decoder.noise_variance_hz2() >= DEEP_VARIANCE_HZ2) {
        front_end.read_deep();
    }
}

}  // namespace tessaron::rx
