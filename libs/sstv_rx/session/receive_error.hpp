// The failures of reception that the receive thread reports in its snapshot, each with its display
// text. The application wraps each kind in its own error without changing the text.
#pragma once

#include "sstv_rx/decoder/input/decoder_error.hpp"
#include "sstv_rx/front_end/demodulator/error.hpp"

#include <cstdint>
#include <string>
#include <variant>

namespace tessaron::rx {

enum class ReceiveErrorKind : std::uint8_t {
    Demodulator,      // the front end refused the rate or a sample
    Sstv,             // no decoder could be made for the announced mode
    Decode,           // decoding failed at `sample`
    StagingTail,      // the tail kept for the slant refinement could not be staged
    SlantRefinement,  // the refinement after completion failed
    CaptureOverrun,   // samples were lost and the session could not be rebuilt
    Unavailable,      // the receive thread ended on a broken invariant
};

class ReceiveError {
  public:
    static ReceiveError demodulator(DemodulatorError error) { return {ReceiveErrorKind::Demodulator, error}; }
    static ReceiveError sstv(DecoderError error) { return {ReceiveErrorKind::Sstv, error}; }
    static ReceiveError decode(std::uint64_t sample, DecoderError error) {
        return {ReceiveErrorKind::Decode, error, sample};
    }
    static ReceiveError staging_tail(DecoderError error) { return {ReceiveErrorKind::StagingTail, error}; }
    static ReceiveError slant_refinement(DecoderError error) {
        return {ReceiveErrorKind::SlantRefinement, error};
    }
    static ReceiveError capture_overrun() { return {ReceiveErrorKind::CaptureOverrun, std::monostate{}}; }
    static ReceiveError unavailable() { return {ReceiveErrorKind::Unavailable, std::monostate{}}; }

    ReceiveErrorKind kind() const { return m_kind; }
    // Demodulator only.
    const DemodulatorError& demodulator_error() const { return std::get<DemodulatorError>(m_payload); }
    // Sstv, Decode, StagingTail and SlantRefinement only.
    const DecoderError& decoder_error() const { return std::get<DecoderError>(m_payload); }
    // Decode only: the capture sample at which decoding failed.
    std::uint64_t sample() const { return m_sample; }

    friend bool operator==(const ReceiveError&, const ReceiveError&) = default;

  private:
    using Payload = std::variant<std::monostate, DemodulatorError, DecoderError>;

    ReceiveError(ReceiveErrorKind kind, Payload payload, std::uint64_t sample = 0)
        : m_kind(kind), m_payload(std::move(payload)), m_sample(sample) {}

    ReceiveErrorKind m_kind;
    Payload m_payload;
    std::uint64_t m_sample;
};

// "receive decoding failed at sample {}: {}", "staging the refinement tail failed: {}",
// "slant refinement failed: {}", "reception could not be restarted after a capture overrun",
// "reception state is unavailable"; Demodulator and Sstv show the wrapped error's own text.
std::string to_string(const ReceiveError& error);

// The log line of a reception failure: "reception failed: " and the display text.
std::string failure_log_line(const ReceiveError& error);

}  // namespace tessaron::rx
