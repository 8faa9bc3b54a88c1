/*
 * Turns a stream of per-sample tone decisions into call signs and extensions through two nested
 * state machines. The outer one, in advance, finds the lead and the start element and so sets the
 * bit clock; clock_bit then reads one decision per bit and passes each group of six to
 * take_symbol. The symbol states collect text or a number and compare the check before a result
 * goes back up the same chain of returns. A failed check goes through reset, after which a new
 * lead is needed.
 */
#include "sstv_fskid/decoder.hpp"

#include <cmath>
#include <string_view>

#include "base/saturating.hpp"

namespace tessaron::fskid {
namespace {

constexpr std::uint8_t START_SYMBOL = 0x2A;
constexpr std::uint8_t END_SYMBOL = 0x01;
constexpr std::uint8_t NUMBER_SYMBOL = 0x02;
constexpr std::uint8_t FIRST_TEXT_SYMBOL = 0x10;
constexpr std::uint8_t SIX_BITS = 0x3F;
constexpr std::uint8_t MARK_BIT = 0x20;  // bits arrive least significant first, into the top

std::uint64_t samples_of(double seconds, double rate) {
    return base::saturating_truncate<std::uint64_t>(seconds * rate);
}

char symbol_char(std::uint8_t symbol) {
    return static_cast<char>(symbol + 0x20);
}

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view trim_blanks(std::string_view text) {
    while (!text.empty() && is_blank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && is_blank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// The number in decimal with leading zeros to three digits, written into `buffer`: 7 is 007,
// 1,234 is 1234. Two six-bit symbols give at most 4,095.
std::string_view number_text(std::uint16_t value, std::array<char, FSKID_MAX_CALL_BYTES>& buffer) {
    // Digits are filled from the right, so the leading zeros come out of the same loop. The view
    // returned points into `buffer` and is good only while that is left unchanged.
    const std::size_t digits = value >= 1000 ? 4 : 3;
    for (std::size_t i = digits; i > 0; --i) {
        buffer[i - 1] = static_cast<char>('0' + value % 10);
        value = static_cast<std::uint16_t>(value / 10);
    }
    return {buffer.data(), digits};
}

// The text came off the air: an extension it cannot be is no result, never a broken program.
std::optional<FskIdResult> extension_result(std::string_view text) {
    if (auto extension = FskIdExtension::from_text(text)) {
        return FskIdResult(*extension);
    }
    return std::nullopt;
}

}  // namespace

FskIdDecoder::FskIdDecoder(double rate)
    : m_rate(rate),
      m_lead_samples(samples_of(0.05, rate)),
      m_start_wait(samples_of(0.1, rate)),
      m_half_bit(samples_of(0.011, rate)),
      m_bit_length(0.022 * rate) {}

// Leaves m_text, m_count, m_check and m_value alone: the check states of an extension call this
// first and still read them afterwards. m_countdown needs no clearing, since each state that uses
// it is entered with a fresh value.
void FskIdDecoder::reset() {
    m_sync_state = SyncState::Idle;
    m_bits = 0;
    m_shift = 0;
    m_bit_samples = 0;
    m_next_bit = 0.0;
    m_symbol_state = SymbolState::FrameStart;
}

std::optional<FskIdResult> FskIdDecoder::advance(ToneDecision decision) {
    switch (m_sync_state) {
        case SyncState::Idle:
            if (decision == ToneDecision::Space) {
                m_sync_state = SyncState::Lead;
                m_countdown = m_lead_samples;
            }
            return std::nullopt;
        case SyncState::Lead:
            // At least about 50 ms of space.
            if (decision != ToneDecision::Space) {
                reset();
            } else if (m_countdown >= 2) {
                --m_countdown;
            } else {
                m_sync_state = SyncState::AwaitStart;
                m_countdown = m_start_wait;
            }
            return std::nullopt;
        case SyncState::AwaitStart:
            // The start element must follow within about 100 ms.
            if (m_countdown < 2) {
                reset();
            } else if (decision == ToneDecision::Mark) {
                m_sync_state = SyncState::HalfBit;
                m_countdown = m_half_bit;
            } else {
                --m_countdown;
            }
            return std::nullopt;
        case SyncState::HalfBit:
            // Decisions inside the half bit are not looked at; only the one at its end must be
            // mark, so a burst that is over by then does not start the clock.
            if (m_countdown >= 2) {
                --m_countdown;
            } else if (decision == ToneDecision::Mark) {
                // The bit clock now sits in the middle of the start element.
                m_sync_state = SyncState::Bits;
                m_bit_samples = 0;
                m_next_bit = m_bit_length;
                m_bits = 0;
                m_shift = 0;
                m_symbol_state = SymbolState::FrameStart;
            } else {
                reset();
            }
            return std::nullopt;
        case SyncState::Bits:
            return clock_bit(decision);
    }
    return std::nullopt;
}

std::optional<FskIdResult> FskIdDecoder::clock_bit(ToneDecision decision) {
    ++m_bit_samples;
    // At 44,100 samples a second a bit is 970.2 samples: the first four reads fall at 970, 1,940,
    // 2,910 and 3,880, and the sixth at 5,821, one more than six times 970. Carrying the fraction
    // keeps the reads near the middle of each bit.
    if (static_cast<double>(m_bit_samples) < std::floor(m_next_bit)) {
        return std::nullopt;
    }
    if (decision == ToneDecision::None) {
        reset();
        return std::nullopt;
    }
    m_next_bit += m_bit_length;
    // 0x2A arrives as 0, 1, 0, 1, 0, 1 and m_shift goes 0x00, 0x20, 0x10, 0x28, 0x14, 0x2A.
    m_shift = static_cast<std::uint8_t>((m_shift >> 1) | (decision == ToneDecision::Mark ? MARK_BIT : 0));
    if (++m_bits < 6) {
        return std::nullopt;
    }
    const std::uint8_t symbol = m_shift;
    m_bits = 0;
    m_shift = 0;
    return take_symbol(symbol);
}

void FskIdDecoder::start_text(SymbolState state) {
    m_symbol_state = state;
    m_count = 0;
    m_check = 0;
    m_text = {};
}

std::optional<FskIdResult> FskIdDecoder::take_symbol(std::uint8_t symbol) {
    switch (m_symbol_state) {
        case SymbolState::FrameStart:
            if (symbol == START_SYMBOL) {
                start_text(SymbolState::CallSign);
            } else {
                reset();
            }
            return std::nullopt;
        case SymbolState::CallSign:
            // The end symbol is tested before the length, so a call sign that fills m_text can
            // still be closed.
            if (symbol == END_SYMBOL && m_count > 0) {
                m_symbol_state = SymbolState::CallCheck;
            } else if (m_count == FSKID_MAX_CALL_BYTES) {
                reset();
            } else {
                // An end symbol before any character is kept as the character 0x21.
                m_text[m_count++] = symbol_char(symbol);
                m_check ^= symbol;
            }
            return std::nullopt;
        case SymbolState::CallCheck:
            return finish_call_sign(symbol);
        default:
            return take_extension_symbol(symbol);
    }
}

std::optional<FskIdResult> FskIdDecoder::finish_call_sign(std::uint8_t symbol) {
    if (symbol != (m_check & SIX_BITS)) {
        reset();
        return std::nullopt;
    }
    const std::string_view call = trim_blanks({m_text.data(), m_count});
    std::optional<FskIdResult> result;
    // A text that from_received refuses gives no result, yet the decoder still goes on to the
    // extension.
    if (auto value = FskIdValue::from_received(call)) {
        result = *value;
    }
    // The bit clock keeps running for an extension.
    start_text(SymbolState::Extension);
    // With no extension, the encoder's closing 100 ms of space gives five 0 bits, one short of a
    // symbol, and the silence after it resets the decoder.
    return result;
}

std::optional<FskIdResult> FskIdDecoder::take_extension_symbol(std::uint8_t symbol) {
    switch (m_symbol_state) {
        case SymbolState::Extension:
            if (symbol == END_SYMBOL) {
                if (m_count > 0) {
                    m_symbol_state = SymbolState::TextCheck;
                } else {
                    reset();
                }
            } else if (symbol == NUMBER_SYMBOL) {
                m_symbol_state = SymbolState::Number;
                m_count = 0;
                // The number symbol is part of its own check: 1234 is 0x02, 0x13, 0x12 and the
                // check 0x03.
                m_check = NUMBER_SYMBOL;
                m_value = 0;
            } else if (symbol < FIRST_TEXT_SYMBOL || m_count == FSKID_MAX_EXTENSION_BYTES) {
                reset();
            } else {
                // The length limit must not exceed the size of m_text, which is set by the longest
                // call sign.
                m_text[m_count++] = symbol_char(symbol);
                m_check ^= symbol;
            }
            return std::nullopt;
        case SymbolState::TextCheck: {
            reset();
            if (symbol != (m_check & SIX_BITS)) {
                return std::nullopt;
            }
            return extension_result({m_text.data(), m_count});
        }
        case SymbolState::Number:
            // The high six bits come first: 0x13 and 0x12 give 19 * 64 + 18 = 1234.
            m_value = static_cast<std::uint16_t>(m_value * 64 + symbol);
            m_check ^= symbol;
            if (++m_count == 2) {
                m_symbol_state = SymbolState::NumberCheck;
            }
            return std::nullopt;
        case SymbolState::NumberCheck: {
            reset();
            if (symbol != (m_check & SIX_BITS)) {
                return std::nullopt;
            }
            return extension_result(number_text(m_value, m_text));
        }
        default:
            reset();
            return std::nullopt;
    }
}

}  // namespace tessaron::fskid
