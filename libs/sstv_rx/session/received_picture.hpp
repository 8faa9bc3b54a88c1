// What the receive thread hands to the application for every finished picture, and the RGBA form
// that both the live raster and a received picture take.
#pragma once

#include "sstv/image/mode.hpp"
#include "sstv/image/picture.hpp"
#include "sstv_rx/decoder/decoder_event.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tessaron::rx {

// Four bytes per pixel (red, green, blue, alpha), row-major; alpha is always 255.
struct RgbaImage {
    std::vector<std::uint8_t> pixels;
    std::uint32_t width = 0;
    std::uint32_t height = 0;

    friend bool operator==(const RgbaImage&, const RgbaImage&) = default;
};

struct ReceivedPicture {
    RgbaImage picture;
    std::string timestamp;             // "%Y-%m-%dT%H:%M:%S%:z", taken when the picture started
    std::vector<std::string> fsk_ids;  // call signs heard for it, distinct, in order first heard
    sstv::SstvMode mode = sstv::SstvMode::Robot36;

    friend bool operator==(const ReceivedPicture&, const ReceivedPicture&) = default;
};

// What stopping a running decoder yields: its picture as it stands, and the picture to hand out
// when enough of it was decoded.
struct StopOutcome {
    RgbaImage raster;
    std::optional<ReceivedPicture> picture;
};

// Every pixel followed by alpha 255. Catalogue sizes always fit 32 bits; larger sides saturate.
RgbaImage picture_to_rgba(const sstv::RgbPicture& picture);

// The picture of a decoder of `mode` in `state` to hand out, when at least 65 % of the mode's
// lines were decoded: none while Waiting, every line when Complete, the rows so far otherwise. The
// timestamp is `started_at`, or now when the picture has none.
std::optional<ReceivedPicture> finish_received_picture(sstv::SstvMode mode, const DecoderState& state,
                                                       const sstv::RgbPicture& picture,
                                                       const std::optional<std::string>& started_at,
                                                       const std::vector<std::string>& fsk_ids);

// The current time in the system time zone as "%Y-%m-%dT%H:%M:%S%:z". Any thread.
std::string reception_timestamp();

}  // namespace tessaron::rx
