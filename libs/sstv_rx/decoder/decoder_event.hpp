// What the line decoder reports: its state with the rows counted so far, and the events it queues
// for its driver and the session (rows decoded, clock corrections, a stop).
#pragma once

#include <cstdint>

namespace tessaron::rx {

enum class DecoderStateKind : std::uint8_t { Waiting, Receiving, Complete, Stopped };

// Waiting: no line clock yet. Receiving and Stopped carry the picture rows counted so far.
struct DecoderState {
    DecoderStateKind kind = DecoderStateKind::Waiting;
    std::uint64_t rows = 0;

    static constexpr DecoderState waiting() { return {}; }
    static constexpr DecoderState receiving(std::uint64_t rows) {
        return {DecoderStateKind::Receiving, rows};
    }
    static constexpr DecoderState complete() { return {DecoderStateKind::Complete, 0}; }
    static constexpr DecoderState stopped(std::uint64_t rows) { return {DecoderStateKind::Stopped, rows}; }

    friend bool operator==(const DecoderState&, const DecoderState&) = default;
};

// The values are the kind words of the event record; 1 names no event.
enum class DecoderEventKind : std::uint64_t {
    ClockRefined = 0,
    RowDecoded = 2,
    ClockShifted = 3,
    Stopped = 4
};

struct DecoderEvent {
    DecoderEventKind kind = DecoderEventKind::Stopped;
    // ClockRefined: groups re-decoded; RowDecoded: the row; ClockShifted: the group.
    std::uint64_t index = 0;
    double rate = 0.0;              // ClockRefined: the new rate
    std::int64_t shift = 0;         // ClockShifted: samples
    std::uint64_t clock_start = 0;  // ClockShifted: the new clock start rounded down

    static constexpr DecoderEvent clock_refined(std::uint64_t groups, double rate) {
        return {DecoderEventKind::ClockRefined, groups, rate, 0, 0};
    }
    static constexpr DecoderEvent row_decoded(std::uint64_t row) {
        return {DecoderEventKind::RowDecoded, row};
    }
    static constexpr DecoderEvent clock_shifted(std::uint64_t group, std::int64_t shift,
                                                std::uint64_t start) {
        return {DecoderEventKind::ClockShifted, group, 0.0, shift, start};
    }
    static constexpr DecoderEvent stopped() { return {DecoderEventKind::Stopped}; }

    friend bool operator==(const DecoderEvent&, const DecoderEvent&) = default;
};

}  // namespace tessaron::rx
