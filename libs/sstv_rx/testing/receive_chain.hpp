// Test and benchmark support: the receive chain on its own, without the session's thread, options
// or snapshots — the front end, a line decoder started on each detection, each block handed on by
// the decoder's state, and after completion the tail staged for the rebuild, which is tried on
// the session's schedule: every quarter second of tail from a quarter second on, for up to 15 s.
#pragma once

#include <algorithm>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "sstv_rx/decoder/rx_decoder.hpp"
#include "sstv_rx/front_end/front_end.hpp"
#include "sstv_rx/session/deep_noise.hpp"
#include "sstv_rx/session/refinement_schedule.hpp"

namespace tessaron::rx::test {

class ReceiveChain {
  public:
    ReceiveChain(ReceiveFrontEnd front_end, bool refine_slant)
        : m_front_end(std::move(front_end)), m_refine_slant(refine_slant) {}

    // Runs the samples through the front end and the decoder; the first failure as its text.
    [[nodiscard]] std::expected<void, std::string> feed(std::span<const float> samples) {
        auto block = m_front_end.process_block(samples);
        if (!block) {
            return std::unexpected(to_string(block.error()));
        }
        if (block->event) {
            m_events.push_back(*block->event);
            auto decoder = rx::RxDecoder::create(block->event->mode, m_front_end.rate(),
                                                 block->event->kind == DetectionKind::Vis, m_refine_slant);
            if (!decoder) {
                return std::unexpected(to_string(decoder.error()));
            }
            m_decoder.emplace(std::move(*decoder));
            m_picture_start = block->first_sample;
            m_aligned_from_row.reset();
            m_refined.reset();
            m_schedule = {};
        }
        for (const fskid::FskIdValue& call : block->call_signs) {
            m_call_signs.emplace_back(call.text());
        }
        if (!m_decoder || block->frequency.empty()) {
            return {};
        }
        return hand_on(block->demodulated());
    }

    // Feeds the audio in capture-sized blocks.
    [[nodiscard]] std::expected<void, std::string> feed_all(std::span<const float> audio,
                                                            std::size_t block_samples = 4096) {
        for (std::size_t at = 0; at < audio.size(); at += block_samples) {
            if (auto fed = feed(audio.subspan(at, std::min(block_samples, audio.size() - at))); !fed) {
                return fed;
            }
        }
        return {};
    }

    const std::optional<rx::RxDecoder>& decoder() const { return m_decoder; }
    const ReceiveFrontEnd& front_end() const { return m_front_end; }
    // The outcome of the scheduled rebuild: none while it is still to be tried (or slant correction
    // is off), else the report or the error that ended the tries.
    const std::optional<std::expected<rx::RebuildReport, std::string>>& refined() const { return m_refined; }
    // The index of the first sample after the detection that started the picture.
    std::uint64_t picture_start() const { return m_picture_start; }
    // The first row decoded after the sync tracker first moved the clock onto the received pulses,
    // none while it has not.
    std::optional<std::uint64_t> aligned_from_row() const { return m_aligned_from_row; }
    const std::vector<DetectionEvent>& events() const { return m_events; }
    const std::vector<std::string>& call_signs() const { return m_call_signs; }

  private:
    [[nodiscard]] std::expected<void, std::string> hand_on(const rx::DemodulatedBlock& block) {
        std::size_t taken = 0;
        while (taken < block.frequency.size()) {
            const rx::DemodulatedBlock rest{block.frequency.subspan(taken), block.sync.subspan(taken),
                                            block.first_sample + taken};
            const rx::DecoderStateKind state = m_decoder->state().kind;
            if (state == rx::DecoderStateKind::Complete) {
                if (!m_decoder->stagings().rebuild_capacity()) {
                    return {};
                }
                if (auto staged = m_decoder->append_rebuild_block(rest); !staged) {
                    return std::unexpected(rx::to_string(staged.error()));
                }
                refine_on_schedule();
                return {};
            }
            if (state == rx::DecoderStateKind::Stopped) {
                return {};
            }
            const rx::ProcessedBlock processed = m_decoder->process_block(rest);
            rx::follow_deep_noise(m_front_end, *m_decoder);
            if (const auto shifted = m_decoder->last_clock_shift_group(); shifted && !m_aligned_from_row) {
                m_aligned_from_row = *shifted * sstv::mode_spec(m_decoder->mode()).lines_per_group;
            }
            if (!processed.status) {
                return std::unexpected("receive decoding failed at sample " +
                                       std::to_string(rest.first_sample + processed.consumed) + ": " +
                                       rx::to_string(processed.status.error()));
            }
            if (processed.consumed == 0) {
                return {};
            }
            taken += processed.consumed;
        }
        return {};
    }

    void refine_on_schedule() {
        if (m_refined) {
            return;
        }
        rx::RefinementState state = rx::RefinementState::pending();
        std::optional<DecoderError> last_error;
        rx::run_refinement_schedule(state, m_schedule, m_decoder->stagings().rebuild_staged(),
                                    m_front_end.rate(), [&]() -> std::expected<void, DecoderError> {
                                        auto report = m_decoder->rebuild_after_complete();
                                        if (!report) {
                                            last_error = report.error();
                                            return std::unexpected(report.error());
                                        }
                                        m_refined.emplace(*report);
                                        return {};
                                    });
        if (state.phase == rx::RefinementPhase::Failed && last_error) {
            m_refined.emplace(std::unexpected(rx::to_string(*last_error)));
        }
    }

    ReceiveFrontEnd m_front_end;
    bool m_refine_slant;
    std::optional<rx::RxDecoder> m_decoder;
    std::vector<DetectionEvent> m_events;
    std::vector<std::string> m_call_signs;
    std::optional<std::uint64_t> m_aligned_from_row;
    std::uint64_t m_picture_start = 0;
    std::optional<std::expected<rx::RebuildReport, std::string>> m_refined;
    rx::RefinementSchedule m_schedule;
};

}  // namespace tessaron::rx::test
