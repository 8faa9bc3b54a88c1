// Receives the FSK ID sent after a picture: bit decisions from the 1,900 Hz and 2,100 Hz tone
// envelopes, a bit clock started by the lead and the start element, and the frame of six-bit
// symbols with the call sign and an optional extension, each checked before it is given out.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <variant>

#include "sstv_fskid/id.hpp"

namespace tessaron::fskid {

enum class ToneDecision : std::uint8_t { None, Mark, Space };

// Mark (1,900 Hz, a 1 bit) or space (2,100 Hz, a 0 bit) when the envelopes differ by 0.125 or
// more, else none. The envelopes are those of input normalised to −1 … 1. Inline: it runs for
// every sample.
inline ToneDecision decide_tone(double mark_envelope, double space_envelope) {
    constexpr double DECISION_MARGIN = 0.125;
    if (std::fabs(mark_envelope - space_envelope) < DECISION_MARGIN) {
        return ToneDecision::None;
    }
    return mark_envelope > space_envelope ? ToneDecision::Mark : ToneDecision::Space;
}

using FskIdResult = std::variant<FskIdValue, FskIdExtension>;

class FskIdDecoder {
  public:
    explicit FskIdDecoder(double rate);

    // One sample's envelopes. A call sign once its check symbol has been read, an extension
    // likewise, else none. Every inconsistency silently returns the decoder to idle. Allocates
    // nothing.
    std::optional<FskIdResult> step(double mark_envelope, double space_envelope) {
        const ToneDecision decision = decide_tone(mark_envelope, space_envelope);
        // Idle, only a space tone changes anything: most samples go no further than here.
        if (idle() && decision != ToneDecision::Space) {
            return std::nullopt;
        }
        return advance(decision);
    }

    // Waiting for a lead.
    bool idle() const { return m_sync_state == SyncState::Idle; }

  private:
    enum class SyncState : std::uint8_t { Idle, Lead, AwaitStart, HalfBit, Bits };
    enum class SymbolState : std::uint8_t {
        FrameStart,
        CallSign,
        CallCheck,
        Extension,
        TextCheck,
        Number,
        NumberCheck
    };

    // step once the tone is decided.
    std::optional<FskIdResult> advance(ToneDecision decision);
    void reset();
    std::optional<FskIdResult> clock_bit(ToneDecision decision);
    std::optional<FskIdResult> take_symbol(std::uint8_t symbol);
    std::optional<FskIdResult> take_extension_symbol(std::uint8_t symbol);
    std::optional<FskIdResult> finish_call_sign(std::uint8_t symbol);
    void start_text(SymbolState state);

    SyncState m_sync_state = SyncState::Idle;
    std::uint64_t m_countdown = 0;
    double m_rate;
    std::uint64_t m_bit_samples = 0;
    double m_next_bit = 0.0;
    SymbolState m_symbol_state = SymbolState::FrameStart;
    // The text, the number of characters (or number symbols) so far, their check and the number.
    std::array<char, FSKID_MAX_CALL_BYTES> m_text{};
    std::uint8_t m_count = 0;
    std::uint8_t m_check = 0;
    std::uint16_t m_value = 0;
    std::uint8_t m_bits = 0;
    std::uint8_t m_shift = 0;

    // Derived from the rate once.
    std::uint64_t m_lead_samples;
    std::uint64_t m_start_wait;
    std::uint64_t m_half_bit;
    double m_bit_length;
};

}  // namespace tessaron::fskid
