#include "sstv_rx/session/deep_noise.hpp"

#include <cstdint>

namespace tessaron::rx {
namespace {

// The rows whose sync pulses the noise gauge has measured before it decides.
constexpr std::uint64_t MEASURED_ROWS = 8;
// The short lag's sync variance at some 6 dB SNR in 3 kHz: it is some 57,000 Hz² at 5 dB and
// 150,000 Hz² at 0 dB, where the long lag gains, and below 25,000 Hz² at 10 dB, where it blurs.
constexpr double DEEP_VARIANCE_HZ2 = 40'000.0;

}  // namespace

void follow_deep_noise(ReceiveFrontEnd& front_end, RxDecoder& decoder) {
    if (!decoder.reads_deep_noise() && decoder.started_by_vis() && decoder.rows_counted() >= MEASURED_ROWS &&
        decoder.noise_variance_hz2() >= DEEP_VARIANCE_HZ2) {
        front_end.read_deep();
        decoder.read_deep_noise(front_end.deep_repeat_hz());
    }
}

}  // namespace tessaron::rx
