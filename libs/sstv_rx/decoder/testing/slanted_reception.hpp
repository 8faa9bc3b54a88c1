// Test support: a picture with a white edge at its middle column, sent with a sample-rate error
// after its preamble and VIS header, and a slant-correcting decoder fed from it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "sstv_rx/decoder/rx_decoder.hpp"
#include "sstv_rx/decoder/testing/decode_driver.hpp"
#include "sstv_rx/decoder/testing/ideal_feed.hpp"
#include "sstv_rx/decoder/testing/picture_tones.hpp"
#include "sstv_rx/decoder/testing/test_pictures.hpp"

namespace tessaron::rx::testing {

inline constexpr std::uint32_t SLANT_RATE = 48000;
// The picture follows the preamble and the VIS header: 1.71 s into the reception.
inline constexpr std::uint64_t PICTURE_START = 82'080;

struct SlantedReception {
    sstv::SstvMode mode;
    std::size_t edge;
    std::vector<FeedTone> tones;
    IdealFeed feed;
    RxDecoder decoder;
    DecodeDriver<> driver;

    SlantedReception(sstv::SstvMode sent_mode, double ppm)
        : mode(sent_mode),
          edge(sstv::mode_spec(mode).width / 2),
          tones(picture_tones(edge_picture(mode, edge), mode)),
          feed(tones, SLANT_RATE, {.rate_error_ppm = ppm, .first_sample = PICTURE_START}),
          decoder(*RxDecoder::create(mode, SLANT_RATE, true, true)),
          driver(feed) {}

    void receive(const DriveOptions& options) {
        const auto received = driver.run(decoder, options);
        ASSERT_TRUE(received) << debug_string(received.error());
    }

    // The largest distance of any row's edge from where it was sent.
    std::size_t worst_edge_offset() const {
        const sstv::RgbPicture& picture = decoder.picture();
        std::size_t worst = 0;
        for (std::size_t y = 0; y < picture.height; ++y) {
            std::size_t x = 0;
            while (x < picture.width && picture.at(x, y)[1] < 128) {
                ++x;
            }
            worst = std::max(worst, x > edge ? x - edge : edge - x);
        }
        return worst;
    }
};

}  // namespace tessaron::rx::testing
