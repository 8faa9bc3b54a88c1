#include "sstv_rx/front_end/vis/vis_detector.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace tessaron::rx {
namespace {

using sstv::SstvMode;

constexpr double RATE = 48000.0;
constexpr std::size_t SLOT = 1440;  // 30 ms at 48 kHz
constexpr std::size_t LEADER_TONE = Envelopes::MARK;

// One stretch of ideal envelopes: `tone` at 1, the others 0; no tone at all when `tone` is none.
struct Stretch {
    std::optional<std::size_t> tone;
    std::size_t samples;
};

// Runs the stretches through the detector; every mode it reports, in order.
std::vector<SstvMode> run(VisDetector& detector, const std::vector<Stretch>& script) {
    std::vector<SstvMode> found;
    for (const Stretch& stretch : script) {
        Envelopes envelopes;
        if (stretch.tone) {
            envelopes.e[*stretch.tone] = 1.0;
        }
        for (std::size_t n = 0; n < stretch.samples; ++n) {
            if (auto mode = detector.step(envelopes, sync_ratio(envelopes))) {
                found.push_back(*mode);
            }
        }
    }
    return found;
}

// Start bit, eight data bits least significant first, stop bit, then leader tone again.
std::vector<Stretch> header(std::uint8_t byte, std::size_t leader = 14400) {
    std::vector<Stretch> script;
    if (leader > 0) {
        script.push_back({LEADER_TONE, leader});
    }
    script.push_back({Envelopes::SYNC, SLOT});
    for (int bit = 0; bit < 8; ++bit) {
        script.push_back({((byte >> bit) & 1) != 0 ? Envelopes::VIS_ONE : Envelopes::VIS_ZERO, SLOT});
    }
    script.push_back({Envelopes::SYNC, SLOT});
    script.push_back({LEADER_TONE, SLOT});
    return script;
}

TEST(VisDetector, LooksTheByteUpAmongTheOneByteHeaders) {
    EXPECT_EQ(mode_for_vis_byte(0x88), SstvMode::Robot36);
    EXPECT_EQ(mode_for_vis_byte(0x08), std::nullopt);
    EXPECT_EQ(mode_for_vis_byte(0x86), SstvMode::Bw12);
    EXPECT_EQ(mode_for_vis_byte(0xAC), SstvMode::Martin1);
    EXPECT_EQ(mode_for_vis_byte(0x23), std::nullopt);  // the extended headers' first byte
    EXPECT_EQ(mode_for_vis_byte(0x00), std::nullopt);  // the narrow modes carry no byte
}

TEST(VisDetector, ReadsWholeHeaders) {
    struct Case {
        std::uint8_t byte;
        std::optional<SstvMode> mode;
    };
    const Case cases[] = {{0x88, SstvMode::Robot36},
                          {0x08, std::nullopt},
                          {0x86, SstvMode::Bw12},
                          {0x5F, SstvMode::Pd120},
                          {0xB8, SstvMode::Scottie2}};
    for (const Case& c : cases) {
        VisDetector detector(RATE);
        const std::vector<SstvMode> found = run(detector, header(c.byte));
        EXPECT_EQ(found, c.mode ? std::vector<SstvMode>{*c.mode} : std::vector<SstvMode>{}) << int(c.byte);
        EXPECT_FALSE(detector.in_header());
    }
}

TEST(VisDetector, AMatchedHeaderClearsTheLeader) {
    VisDetector detector(RATE);
    run(detector, {{LEADER_TONE, 20000}});
    EXPECT_EQ(detector.leader(), 14400u);  // saturates at 300 ms
    std::vector<Stretch> script = header(0x88, 0);
    script.pop_back();
    EXPECT_EQ(run(detector, script), std::vector<SstvMode>{SstvMode::Robot36});
    EXPECT_EQ(detector.leader(), 0u);
}

TEST(VisDetector, ASlotDominatedByTheLeaderToneAbandonsTheHeader) {
    std::vector<Stretch> script = header(0x88);
    script[1 + 3] = {LEADER_TONE, SLOT};  // the third data slot
    VisDetector detector(RATE);
    EXPECT_TRUE(run(detector, script).empty());
    // The search resumes: the next clean header is read.
    EXPECT_EQ(run(detector, header(0x88)), std::vector<SstvMode>{SstvMode::Robot36});
}

// A stretch whose tones are all at `level`: a tone faded to the noise, or silence at 0.
struct Faded {
    std::size_t slot;  // 0 start bit, 1 … 8 data bits, 9 stop bit
    double level;
};

// The header of `byte` with the given slots faded, each of their tones at `level`; every mode the
// detector reports. The start bit sounds for its first half, where it is found, and fades after.
std::vector<SstvMode> run_faded(std::uint8_t byte, const std::vector<Faded>& faded) {
    std::vector<std::pair<Envelopes, std::size_t>> script;
    for (const Stretch& stretch : header(byte)) {
        Envelopes envelopes;
        if (stretch.tone) {
            envelopes.e[*stretch.tone] = 1.0;
        }
        script.emplace_back(envelopes, stretch.samples);
    }
    script.insert(script.begin() + 1, {script[1].first, SLOT / 2});
    script[2].second = SLOT - SLOT / 2;
    for (const Faded& f : faded) {
        script[f.slot + 2].first.e.fill(f.level);  // after the leader and the start bit's first half
    }
    VisDetector detector(RATE);
    std::vector<SstvMode> found;
    for (const auto& [envelopes, samples] : script) {
        for (std::size_t n = 0; n < samples; ++n) {
            if (auto mode = detector.step(envelopes, sync_ratio(envelopes))) {
                found.push_back(*mode);
            }
        }
    }
    return found;
}

TEST(VisDetector, AFadedSlotIsAnErasure) {
    // 0x5F (PD120) is 1111 1010 from its least significant bit; 0x88 (Robot 36) 0001 0001.
    struct Case {
        std::uint8_t byte;
        std::vector<Faded> faded;
        std::optional<SstvMode> mode;
    };
    const std::vector<Case> cases = {
        {0x5F, {{3, 0.1}}, SstvMode::Pd120},                      // a 1 restored by parity
        {0x5F, {{6, 0.1}}, SstvMode::Pd120},                      // a 0 restored by parity
        {0x88, {{5, 0.0}}, SstvMode::Robot36},                    // silence is faded too
        {0x88, {{9, 0.1}}, SstvMode::Robot36},                    // the stop bit
        {0x5F, {{0, 0.1}, {4, 0.1}, {9, 0.1}}, SstvMode::Pd120},  // a notch on 1,200 Hz, and a bit
        {0x5F, {{3, 0.1}, {4, 0.1}}, std::nullopt},               // two data bits: parity cannot fill both
        {0x88, {{5, 0.6}}, std::nullopt},                         // as loud as the header: noise, not a fade
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run_faded(c.byte, c.faded),
                  c.mode ? std::vector<SstvMode>{*c.mode} : std::vector<SstvMode>{})
            << int(c.byte) << " " << c.faded.size() << " " << c.faded.front().slot << " "
            << c.faded.front().level;
    }
}

// The sample, counted from the start of the script, at which the detector reports its first mode.
std::optional<std::size_t> report_sample(VisDetector& detector, const std::vector<Stretch>& script) {
    std::size_t index = 0;
    for (const Stretch& stretch : script) {
        Envelopes envelopes;
        if (stretch.tone) {
            envelopes.e[*stretch.tone] = 1.0;
        }
        for (std::size_t n = 0; n < stretch.samples; ++n, ++index) {
            if (detector.step(envelopes, sync_ratio(envelopes))) {
                return index;
            }
        }
    }
    return std::nullopt;
}

TEST(VisDetector, BridgesDipsOfUpToTwoMilliseconds) {
    const std::size_t leader = 14400;
    // The stop bit is judged once its sums are complete, a quarter slot before it ends.
    const std::size_t stop_end = leader + 10 * SLOT - SLOT / 4 - 1;
    const std::size_t before = 300;
    // A dip of 96 samples counts as start bit, so the header is read in step with the bits. One of
    // 97 drops the candidate; the next one opens 397 samples late and still reads the byte.
    for (const auto& [dip, reported] : {std::pair{96u, stop_end}, std::pair{97u, stop_end + before + 97}}) {
        std::vector<Stretch> script = header(0x88, leader);
        script.erase(script.begin() + 1);
        script.insert(
            script.begin() + 1,
            {{Envelopes::SYNC, before}, {LEADER_TONE, dip}, {Envelopes::SYNC, SLOT - before - dip}});
        VisDetector detector(RATE);
        EXPECT_EQ(report_sample(detector, script), reported) << dip;
    }
}

TEST(VisDetector, StrictModeNeedsAHundredMillisecondsOfLeader) {
    // The leader drains by one for each of the 720 start-bit samples before the header opens.
    for (const std::size_t leader : {5519u, 5520u}) {
        VisDetector detector(RATE);
        detector.set_strict(true);
        EXPECT_EQ(run(detector, header(0x88, leader)).size(), leader == 5520u ? 1u : 0u) << leader;
    }
    VisDetector lax(RATE);
    EXPECT_EQ(run(lax, header(0x88, 0)), std::vector<SstvMode>{SstvMode::Robot36});
    VisDetector strict(RATE);
    strict.set_strict(true);
    EXPECT_TRUE(run(strict, header(0x88, 0)).empty());
}

TEST(VisDetector, ChangingStrictnessAbandonsAHeaderInProgress) {
    VisDetector detector(RATE);
    std::vector<Stretch> script = header(0x88);
    const std::vector<Stretch> first_part(script.begin(), script.begin() + 4);
    const std::vector<Stretch> rest(script.begin() + 4, script.end());
    run(detector, first_part);
    EXPECT_TRUE(detector.in_header());
    detector.set_strict(true);
    EXPECT_FALSE(detector.in_header());
    EXPECT_EQ(detector.leader(), 0u);
    EXPECT_TRUE(run(detector, rest).empty());
    const std::uint64_t leader = detector.leader();
    detector.set_strict(true);  // no change: nothing is reset
    EXPECT_EQ(detector.leader(), leader);
}

}  // namespace
}  // namespace tessaron::rx
