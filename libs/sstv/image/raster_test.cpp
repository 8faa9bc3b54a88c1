/*
 * Checks the raster tables against the mode catalogue and against times written out by hand. The
 * first tests compare table sums with the line period and whole-picture durations, then come the
 * Robot 36 alternation and the Scottie prefix. The profile tests spell out each expected scan
 * window in microseconds, so an edited segment duration shows up as a shift in all the windows
 * after it. Finally, the slot lookups are tried on a PD profile, where one channel occurs twice.
 */
#include "sstv/image/raster.hpp"

#include <gtest/gtest.h>

namespace tessaron::sstv {
namespace {

constexpr std::uint64_t MS = 1'000'000'000;  // picoseconds per millisecond

// Adds without an overflow check, independently of the summing code under test.
std::uint64_t sum(std::span<const RasterSegment> table) {
    std::uint64_t total = 0;
    for (const RasterSegment& segment : table) {
        total += segment.duration_ps;
    }
    return total;
}

std::vector<SstvMode> all_modes() {
    std::vector<SstvMode> modes;
    for (std::size_t i = 0; i < MODE_COUNT; ++i) {
        modes.push_back(static_cast<SstvMode>(i));
    }
    return modes;
}

TEST(RasterTables, EveryTableSumsToItsLinePeriod) {
    for (SstvMode mode : all_modes()) {
        // Modes outside the raster set must be rejected consistently by all three functions: empty
        // table, zero duration and no profile.
        if (!RASTER_MODES.contains(mode)) {
            EXPECT_TRUE(raster_segments(mode, 0).empty()) << to_string(mode);
            EXPECT_EQ(picture_duration_ps(mode), 0U) << to_string(mode);
            EXPECT_EQ(rx_raster_profile(mode), std::nullopt) << to_string(mode);
            continue;
        }
        // Groups 0 and 1 together reach both Robot 36 tables; the other modes return the same
        // table twice.
        for (std::uint64_t group : {0u, 1u}) {
            EXPECT_EQ(sum(raster_segments(mode, group)), mode_spec(mode).line_period_ps) << to_string(mode);
        }
        const ModeSpec& spec = mode_spec(mode);
        // The line period in the catalogue spans a whole group, so it is multiplied by the number
        // of groups and not by the number of lines.
        EXPECT_EQ(picture_duration_ps(mode), spec.line_period_ps * (spec.lines / spec.lines_per_group));
    }
    // 4.862 ms of sync, four porches of 0.572 ms and three scans of 73.216 ms give 226.798 ms.
    EXPECT_EQ(sum(raster_segments(SstvMode::Martin2, 0)), 226'798'000'000U);
    EXPECT_EQ(sum(raster_segments(SstvMode::Pd160, 0)), 804'416'000'000U);
}

TEST(RasterTables, PictureDurations) {
    // 240 groups of 150 ms make 36 seconds.
    EXPECT_EQ(picture_duration_ps(SstvMode::Robot36), 36'000'000'000'000U);
    // 256 groups of 428.22 ms.
    EXPECT_EQ(picture_duration_ps(SstvMode::Scottie1), 109'624'320'000'000U);  // prefix not included
    EXPECT_EQ(picture_duration_ps(SstvMode::Martin1), 114'290'176'000'000U);
    EXPECT_EQ(picture_duration_ps(SstvMode::Pd290), 288'682'240'000'000U);  // 308 groups of 937.28 ms
}

TEST(RasterTables, Robot36AlternatesSeparatorAndChroma) {
    const auto odd = raster_segments(SstvMode::Robot36, 1);
    // Group 2 is used to show that the choice follows parity and is not special to group 0.
    const auto even = raster_segments(SstvMode::Robot36, 2);
    EXPECT_EQ(odd[3].tone_hz, 2300U);
    EXPECT_EQ(odd[3].role, SegmentRole::ChromaSeparator);
    EXPECT_EQ(odd[5].channel, ScanChannel::By);
    EXPECT_EQ(odd[5].role, SegmentRole::ScanBy);
    EXPECT_EQ(even[3].tone_hz, 1500U);
    EXPECT_EQ(even[5].channel, ScanChannel::Ry);
    EXPECT_EQ(even[5].role, SegmentRole::ScanRy);
}

TEST(RasterTables, PrefixOnlyForScottie) {
    EXPECT_EQ(raster_prefix(SstvMode::Scottie2).size(), 1U);
    EXPECT_EQ(raster_prefix(SstvMode::Scottie2)[0].tone_hz, 1200U);
    EXPECT_EQ(raster_prefix(SstvMode::Scottie2)[0].duration_ps, 9 * MS);
    EXPECT_TRUE(raster_prefix(SstvMode::Martin1).empty());
}

// One scan window in microseconds from the group start. The end is stored instead of the length,
// so adjoining windows can be compared by eye.
struct ExpectedScan {
    ScanChannel channel;
    std::uint8_t line;
    std::uint64_t start_us;
    std::uint64_t end_us;
};

// The expected profile of one mode, with scans listed in the order they are sent, which is also
// slot order.
struct ProfileCase {
    SstvMode mode;
    std::vector<ExpectedScan> scans;
    std::uint64_t sync_centre_us;
    std::uint64_t sync_length_us;
    std::uint64_t prefix_us;
};

TEST(RasterTables, ReceiveProfiles) {
    // The sync centre is half the pulse length where the table opens with the sync, as in 4500 for
    // a 9000 µs pulse. Scottie 1 differs because two porches and two scans come first: 1500 +
    // 138240 + 1500 + 138240 + 4500 = 283980.
    const ProfileCase cases[] = {
        {SstvMode::Robot36,
         {{ScanChannel::Y, 0, 12000, 100000}, {ScanChannel::Ry, 0, 106000, 150000}},
         4500,
         9000,
         0},
        {SstvMode::Robot72,
         {{ScanChannel::Y, 0, 12000, 150000},
          {ScanChannel::Ry, 0, 156000, 225000},
          {ScanChannel::By, 0, 231000, 300000}},
         4500,
         9000,
         0},
        {SstvMode::Scottie1,
         {{ScanChannel::G, 0, 1500, 139740},
          {ScanChannel::B, 0, 141240, 279480},
          {ScanChannel::R, 0, 289980, 428220}},
         283980,
         9000,
         9000},
        {SstvMode::Martin1,
         {{ScanChannel::G, 0, 5434, 151866},
          {ScanChannel::B, 0, 152438, 298870},
          {ScanChannel::R, 0, 299442, 445874}},
         2431,
         4862,
         0},
        {SstvMode::Pd120,
         {{ScanChannel::Y, 0, 22080, 143680},
          {ScanChannel::Ry, 0, 143680, 265280},
          {ScanChannel::By, 0, 265280, 386880},
          {ScanChannel::Y, 1, 386880, 508480}},
         10000,
         20000,
         0},
    };
    constexpr std::uint64_t US = 1'000'000;
    for (const ProfileCase& c : cases) {
        SCOPED_TRACE(to_string(c.mode));
        const auto profile = rx_raster_profile(c.mode);
        ASSERT_TRUE(profile);
        // This has to be an ASSERT: the loop below indexes the four-slot array by the expected
        // count.
        ASSERT_EQ(profile->scan_count, c.scans.size());
        for (std::size_t i = 0; i < c.scans.size(); ++i) {
            const ScanSlot& slot = profile->scans[i];
            EXPECT_EQ(slot.channel, static_cast<std::uint8_t>(c.scans[i].channel));
            EXPECT_EQ(slot.line_in_group, c.scans[i].line);
            EXPECT_EQ(slot.start, c.scans[i].start_us * US);
            EXPECT_EQ(slot.start + slot.length, c.scans[i].end_us * US);
        }
        // Slots beyond the scan count must keep their default marker. Channel 0 would not do as a
        // marker, because it is the value of R.
        for (std::size_t i = c.scans.size(); i < 4; ++i) {
            EXPECT_EQ(profile->scans[i].channel, ScanSlot::EMPTY_CHANNEL);
        }
        EXPECT_EQ(profile->sync_centre, c.sync_centre_us * US);
        EXPECT_EQ(profile->sync_length, c.sync_length_us * US);
        EXPECT_EQ(profile->prefix_ps, c.prefix_us * US);
        EXPECT_EQ(profile->line_period_ps, mode_spec(c.mode).line_period_ps);
        EXPECT_EQ(profile->layout, mode_spec(c.mode).layout);
        EXPECT_EQ(profile->separator.has_value(), c.mode == SstvMode::Robot36);
    }
    // The separator follows 9 ms of sync, 3 ms of porch and 88 ms of Y, so it opens at 100 ms and
    // closes 4.5 ms later.
    EXPECT_EQ(rx_raster_profile(SstvMode::Robot36)->separator, (TimeWindow{100 * MS, 104'500'000'000}));
}

TEST(RasterTables, ScanLookups) {
    const auto profile = rx_raster_profile(SstvMode::Pd120);
    ASSERT_TRUE(profile);
    EXPECT_EQ(find_scan_segment(*profile, ScanChannel::Y, 1)->start, 386'880'000'000U);
    EXPECT_EQ(find_scan_segment(*profile, ScanChannel::Y, 0)->start, 22'080'000'000U);
    EXPECT_EQ(find_scan_segment(*profile, ScanChannel::Y, 2), std::nullopt);
    EXPECT_EQ(find_scan_segment(*profile, ScanChannel::G, 0), std::nullopt);
    EXPECT_EQ(last_scan_segment(*profile)->line_in_group, 1);
    // A default profile has a scan count of 0, which must give no slot instead of indexing before
    // the array.
    EXPECT_EQ(last_scan_segment(RxRasterProfile{}), std::nullopt);
}

}  // namespace
}  // namespace tessaron::sstv
