/*
 * Tests for the mode catalogue: record count and order, agreement between mode sets and record
 * fields, VIS byte parity, and lookup by name. Two helpers turn a field predicate or a ModeSet
 * into a vector of modes in ascending index order, so that two independent descriptions of the
 * same group can be compared directly. A catalogue edit that changes a record but not the matching
 * set, or the reverse, makes these comparisons fail.
 */
#include "sstv/image/mode.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <vector>

namespace tessaron::sstv {
namespace {

// The predicate is a plain function pointer, so callers can pass lambdas as long as they capture
// nothing.
std::vector<SstvMode> modes_where(bool (*keep)(const ModeSpec&)) {
    std::vector<SstvMode> result;
    for (std::size_t i = 0; i < MODE_COUNT; ++i) {
        if (keep(MODE_CATALOGUE[i])) {
            result.push_back(static_cast<SstvMode>(i));
        }
    }
    return result;
}

std::vector<SstvMode> members(ModeSet set) {
    std::vector<SstvMode> result;
    for (std::size_t i = 0; i < MODE_COUNT; ++i) {
        if (set.contains(static_cast<SstvMode>(i))) {
            result.push_back(static_cast<SstvMode>(i));
        }
    }
    return result;
}

TEST(ModeCatalogue, HoldsFortyThreeRecordsInOrder) {
    ASSERT_EQ(MODE_CATALOGUE.size(), 43U);
    EXPECT_EQ(mode_spec(SstvMode::Robot36).name, "Robot 36");
    EXPECT_EQ(mode_spec(SstvMode::Mc180N).name, "MC180-N");
    // Index 42 is the last of 43 records, so 43 below is the first index that mode_from_index must
    // reject.
    EXPECT_EQ(static_cast<int>(SstvMode::Mc180N), 42);
    EXPECT_EQ(mode_spec(SstvMode::Pd120).name, "PD120");
    EXPECT_EQ(mode_spec(SstvMode::ScottieDx).name, "ScottieDX");
    EXPECT_EQ(mode_spec(SstvMode::Bw12).name, "B/W 12");
    EXPECT_EQ(to_string(SstvMode::Sc2_180), "Sc2_180");
    EXPECT_EQ(to_string(SstvMode::Mp73N), "Mp73N");
    EXPECT_EQ(mode_from_index(43), std::nullopt);
    for (const ModeSpec& spec : MODE_CATALOGUE) {
        EXPECT_EQ(spec.lines, spec.height) << spec.name;
        EXPECT_TRUE(spec.lines_per_group == 1 || spec.lines_per_group == 2) << spec.name;
    }
}

TEST(ModeCatalogue, ModeSetsAndListsAgree) {
    const std::vector<SstvMode> raster = members(RASTER_MODES);
    // EXPECT_EQ on vectors compares position by position, so this list has to stay in enum order.
    const std::vector<SstvMode> expected_raster = {
        SstvMode::Robot36, SstvMode::Robot72, SstvMode::Scottie1, SstvMode::Scottie2, SstvMode::ScottieDx,
        SstvMode::Martin1, SstvMode::Martin2, SstvMode::Pd50,     SstvMode::Pd90,     SstvMode::Pd120,
        SstvMode::Pd160,   SstvMode::Pd180,   SstvMode::Pd240,    SstvMode::Pd290};
    EXPECT_EQ(raster, expected_raster);
    EXPECT_EQ(modes_where([](const ModeSpec& s) { return !s.rx_hidden; }), expected_raster);
    EXPECT_EQ(modes_where([](const ModeSpec& s) { return !s.tx_hidden; }), expected_raster);
    EXPECT_EQ(members(VIS_MODES),
              modes_where([](const ModeSpec& s) { return s.vis_kind == VisKind::Standard; }));
    EXPECT_EQ(members(VIS_MODES).size(), 24U);
}

TEST(ModeCatalogue, StandardVisBytesCarryEvenParityExceptBw12) {
    for (std::size_t i = 0; i < MODE_COUNT; ++i) {
        const ModeSpec& spec = MODE_CATALOGUE[i];
        if (spec.vis_kind != VisKind::Standard) {
            continue;
        }
        if (static_cast<SstvMode>(i) == SstvMode::Bw12) {
            // 0x86 is 1000 0110 in binary, which has three ones. It would fail the parity check
            // below, so its exact value is pinned instead.
            EXPECT_EQ(spec.vis_byte, 0x86);
            continue;
        }
        // The low seven bits are the code and bit 7 is the parity bit: a code of 0x07 has three
        // ones, so its byte would need to be 0x87.
        EXPECT_EQ(spec.vis_byte & 0x7F, spec.vis_code) << spec.name;
        EXPECT_EQ(std::popcount(static_cast<unsigned>(spec.vis_byte)) % 2, 0) << spec.name;
    }
}

TEST(ModeCatalogue, NamesAreFoundIgnoringAsciiCase) {
    EXPECT_EQ(find_mode_by_name("robot 36"), SstvMode::Robot36);
    EXPECT_EQ(find_mode_by_name("MARTIN 1"), SstvMode::Martin1);
    EXPECT_EQ(find_mode_by_name("pd120"), SstvMode::Pd120);
    EXPECT_EQ(find_mode_by_name("mc180-n"), SstvMode::Mc180N);
    // Spaces are significant: a missing inner space or an extra trailing one makes the lookup
    // fail.
    EXPECT_EQ(find_mode_by_name("Robot36"), std::nullopt);
    EXPECT_EQ(find_mode_by_name("PD120 "), std::nullopt);
    EXPECT_EQ(find_mode_by_name(""), std::nullopt);
}

}  // namespace
}  // namespace tessaron::sstv
