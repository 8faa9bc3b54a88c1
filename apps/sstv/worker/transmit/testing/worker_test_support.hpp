// Shared by the worker tests: a playback ring with its writer and state, a shared status and
// stop flag, and a way to wait for what a worker thread does.
#pragma once

#include "audio/playback.hpp"
#include "audio/sample_ring.hpp"
#include "base/testing/eventually.hpp"
#include "sstv/tx/testing/transmit_pictures.hpp"
#include "sstv/tx/tone_renderer.hpp"
#include "worker/transmit/chunk_feeder.hpp"
#include "worker/transmit/transmit_status.hpp"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace tessaron::app::test {

struct Playback {
    std::shared_ptr<audio::PlaybackState> state = std::make_shared<audio::PlaybackState>();
    std::optional<audio::PlaybackWriter> writer;
    std::optional<audio::SampleRingReader> reader;

    explicit Playback(std::uint32_t rate) {
        audio::SampleRingSides sides = audio::new_sample_ring();
        writer.emplace(std::move(sides.writer), state, rate);
        reader.emplace(std::move(sides.reader));
    }

    audio::PlaybackWriter take_writer() {
        audio::PlaybackWriter taken = std::move(*writer);
        writer.reset();
        return taken;
    }

    // Pops everything queued now.
    std::vector<float> drain() {
        std::vector<float> samples(reader->queued());
        samples.resize(reader->pop(samples));
        return samples;
    }
};

struct Shared {
    std::shared_ptr<TransmitStatusSlot> status = std::make_shared<TransmitStatusSlot>();
    std::shared_ptr<std::atomic<bool>> stop = std::make_shared<std::atomic<bool>>(false);

    TransmitStatus snapshot() const {
        return status->lock_ignoring_poison([](const TransmitStatus& s) { return s; });
    }
};

using base::testing::eventually;

// The mode's test picture as a transmit frame.
inline sstv::TransmitFrame frame_for(sstv::SstvMode mode) {
    return std::make_shared<const sstv::RgbPicture>(sstv::test::picture_for(mode, sstv::test::pattern));
}

// What the picture worker should write for frame_for(mode): the renderer's full-scale samples,
// each times the level.
inline std::vector<float> rendered_signal(sstv::SstvMode mode, std::uint32_t rate, float level,
                                          const std::optional<fskid::FskIdFrame>& fsk = std::nullopt) {
    auto sequencer =
        sstv::ToneSequencer::create(sstv::test::picture_for(mode, sstv::test::pattern), mode, fsk);
    auto renderer = sstv::ToneRenderer::create(std::move(*sequencer), rate);
    std::vector<float> samples;
    std::vector<float> chunk(SAMPLES_PER_CHUNK);
    for (std::size_t n; (n = *renderer->fill(chunk)) > 0;) {
        for (std::size_t i = 0; i < n; ++i) {
            samples.push_back(chunk[i] * level);
        }
    }
    return samples;
}

}  // namespace tessaron::app::test
