/*
 * Follows the band plan from the text on disk to the frequency that one step gives. The
 * BandPlanFiles cases write bands.toml into a scratch folder and load it through the path of a
 * config.toml that is not itself created; the BandPlan cases work on plans in memory. Two outcomes
 * are kept apart: a file that is unusable as a whole brings the built-in plan with a notice, while
 * a single bad entry is dropped without one. Notices are largely compared word for word, so
 * rewording a message means changing it here too.
 */
#include "storage/bands.hpp"

#include "testing/fifo.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

namespace tessaron::app {
namespace {

// The folder's name holds the process id and the test's name, so tests running at the same time do
// not share a bands.toml. TearDown removes whatever is left in it, folders included.
class BandPlanFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        m_folder = std::filesystem::temp_directory_path() /
                   ("tessaron-bands-" + std::to_string(::getpid()) + "-" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(m_folder);
    }
    void TearDown() override { std::filesystem::remove_all(m_folder); }

    std::string config_path() const { return (m_folder / "config.toml").string(); }
    std::string bands_path() const { return (m_folder / "bands.toml").string(); }
    // The temporary stream closes at the end of the statement, so the text is written before the
    // next load; opening truncates, so each call replaces the earlier text.
    void write_bands(const std::string& text) const { std::ofstream(bands_path()) << text; }

    std::filesystem::path m_folder;
};

TEST(BandPlan, BuiltInPlanHoldsElevenBands) {
    const BandPlan& plan = built_in_band_plan();
    ASSERT_EQ(plan.size(), 11u);
    EXPECT_EQ(plan.front().name, "80m");
    EXPECT_EQ(plan.back().name, "70cm");
    const Band& forty = plan[1];
    // Variants are equal only when they hold the same alternative, so a step read as the float
    // 3000.0 would fail here although the number matches.
    EXPECT_EQ(forty, (Band{"40m",
                           7'000'000,
                           7'300'000,
                           {{"bandwidth", std::int64_t{3000}},
                            {"receive-mode", std::string("LSB")},
                            {"step", std::int64_t{3000}},
                            {"target", std::int64_t{7'178'000}},
                            {"transmit-mode", std::string("PKTLSB")}}}));
    EXPECT_EQ(std::get<std::int64_t>(plan[9].extras.at("bandwidth")), 20'000);
    EXPECT_TRUE(BUILT_IN_BAND_PLAN.ends_with("step = 20_000\n"));
}

TEST_F(BandPlanFiles, FallsBackToTheBuiltInPlan) {
    EXPECT_EQ(load_band_plan(config_path()),
              std::make_pair(built_in_band_plan(), std::optional<std::string>{}));
    write_bands("# only a comment\n");
    EXPECT_EQ(load_band_plan(config_path()),
              std::make_pair(built_in_band_plan(),
                             std::optional<std::string>(bands_path() + ": no [[bands]] entries")));
    // The same data as an inline array is valid TOML, but without a [[bands]] section it counts as
    // no entries.
    write_bands("bands = [{ name = \"40m\", low = 7000000, high = 7300000 }]\n");
    EXPECT_EQ(load_band_plan(config_path()).second, bands_path() + ": no [[bands]] entries");
    write_bands("[[bands]\n");
    const auto broken = load_band_plan(config_path());
    EXPECT_EQ(broken.first, built_in_band_plan());
    ASSERT_TRUE(broken.second);
    EXPECT_TRUE(broken.second->starts_with(bands_path() + ": ")) << *broken.second;
    // Keys of that many parts used to take the parser's recursion past the end of the stack.
    std::string deep = "[[bands]]\nname = \"40m\"\nlow = 7000000\nhigh = 7300000\nk";
    for (int part = 1; part < 40'000; ++part) {
        deep += ".k";
    }
    write_bands(deep + " = 1\n");
    EXPECT_EQ(load_band_plan(config_path()),
              std::make_pair(
                  built_in_band_plan(),
                  std::optional<std::string>(
                      bands_path() + ": keys and tables nest deeper than 64 levels at line 5, column 1")));
    // What follows the last line break in `deep` is the dotted key alone, reused as a table
    // header; the key starts behind two brackets, hence column 3.
    write_bands("[[bands." + deep.substr(deep.rfind('\n') + 1) + "]]\n");
    EXPECT_EQ(load_band_plan(config_path()).second,
              bands_path() + ": keys and tables nest deeper than 64 levels at line 1, column 3");
    // The byte 0xFF cannot occur in UTF-8; this notice carries no line or column.
    write_bands("[[bands]]\nname = \"\xff\"\nlow = 1\nhigh = 2\n");
    EXPECT_EQ(load_band_plan(config_path()).second, bands_path() + ": stream did not contain valid UTF-8");
    std::filesystem::remove(bands_path());
    std::filesystem::create_directory(bands_path());
    EXPECT_EQ(load_band_plan(config_path()).second, bands_path() + ": Is a directory");
}

TEST_F(BandPlanFiles, RefusesAFifoWithoutWaitingForAWriter) {
    testing::Fifo fifo(bands_path());
    // The load gets a thread of its own so that an open stuck on the FIFO shows up as a 20 second
    // timeout instead of hanging the test run.
    std::packaged_task<std::pair<BandPlan, std::optional<std::string>>()> load(
        [this] { return load_band_plan(config_path()); });
    auto loaded = load.get_future();
    std::thread loader(std::move(load));
    const bool done = loaded.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    if (!done) {
        // A stuck load would keep join from returning, and the join has to come before the ASSERT,
        // since destroying a joinable std::thread ends the process.
        fifo.release_readers();
    }
    loader.join();
    ASSERT_TRUE(done) << "the load waited in open for a writer";
    EXPECT_EQ(loaded.get(), std::make_pair(built_in_band_plan(), std::optional<std::string>(
                                                                     bands_path() + ": not a regular file")));
}

// Of the seven entries only the two named 40m are kept, and the refused ones raise no notice. A
// float low is refused even when it is a whole number. In a kept entry ports, when and nested are
// left out, as BandValue has no alternative for an array, a date or a table.
TEST_F(BandPlanFiles, ReadsEntriesAndSkipsBrokenOnes) {
    write_bands(R"([[bands]]
name = "  40m  "
low = 7_000_000
high = 7_300_000
antenna = "dipole"
amp-on = true
ratio = 1.5
count = 3
ports = [1, 2]
when = 2024-01-01
nested = { a = 1 }

[[bands]]
name = "float low"
low = 7.0e6
high = 7_300_000

[[bands]]
name = "upside down"
low = 2
high = 1

[[bands]]
name = "   "
low = 1
high = 2

[[bands]]
name = "negative"
low = -1
high = 2

[[bands]]
name = 40
low = 1
high = 2

[[bands]]
name = "40m"
low = 1
high = 1
)");
    const auto [plan, notice] = load_band_plan(config_path());
    EXPECT_EQ(notice, std::nullopt);
    ASSERT_EQ(plan.size(), 2u);
    EXPECT_EQ(plan[0], (Band{"40m",
                             7'000'000,
                             7'300'000,
                             {{"amp-on", true},
                              {"antenna", std::string("dipole")},
                              {"count", std::int64_t{3}},
                              {"ratio", 1.5}}}));
    EXPECT_EQ(plan[1].name, "40m");
    EXPECT_EQ(band_named(plan, "40m"), &plan[0]);
    EXPECT_EQ(band_named(plan, "40M"), nullptr);
    // Low may equal high: the second band holds the single frequency 1.
    EXPECT_EQ(band_at(plan, 1), &plan[1]);
    EXPECT_EQ(band_at(plan, 7'300'000), &plan[0]);
    EXPECT_EQ(band_at(plan, 7'300'001), nullptr);
}

// One [[bands]] section is enough for the file to count as a plan, so the built-in bands do not
// step in although the only entry is refused.
TEST_F(BandPlanFiles, AFileOfRefusedEntriesGivesAnEmptyPlan) {
    write_bands("[[bands]]\nname = \"x\"\nlow = 5\nhigh = 1\n");
    EXPECT_EQ(load_band_plan(config_path()), std::make_pair(BandPlan{}, std::optional<std::string>{}));
}

TEST(BandPlan, StepsWithinTheReadingsBand) {
    const BandPlan& built_in = built_in_band_plan();
    auto with_step = [](BandValue step) {
        return BandPlan{Band{"b", 1'000, 2'000, {{"step", std::move(step)}}}};
    };
    // The band spans the whole unsigned 64-bit range, so its edges cannot refuse an unsigned
    // result; only the arithmetic can. From 10, one step of 2^63 - 1 up would be 2^63 + 9, which
    // lies in the band but does not fit a signed 64-bit sum.
    const BandPlan huge{Band{"h",
                             0,
                             std::numeric_limits<std::uint64_t>::max(),
                             {{"step", std::numeric_limits<std::int64_t>::max()}}}};
    // The 40m step is 3,000: 7,297,000 goes up to 7,300,000, the edge itself, and is allowed,
    // while 7,298,000 would reach 7,301,000 and gives nothing. In the negative step case -10 times
    // -1 is +10, and 1,510 lies in the band, so it is the step's sign that is refused.
    const struct {
        const char* name;
        BandPlan plan;
        std::optional<RigReading> reading;
        std::int64_t direction;
        std::optional<std::uint64_t> result;
    } cases[] = {
        {"up on 40m", built_in, RigReading{"LSB", "40m", 7'000'000}, 1, 7'003'000},
        {"below 40m", built_in, RigReading{"LSB", "40m", 7'000'000}, -1, std::nullopt},
        {"above 40m", built_in, RigReading{"LSB", "40m", 7'298'000}, 1, std::nullopt},
        {"to the top edge", built_in, RigReading{"LSB", "40m", 7'297'000}, 1, 7'300'000},
        {"no reading", built_in, std::nullopt, 1, std::nullopt},
        {"outside every band", built_in, RigReading{"LSB", std::nullopt, 5'000'000}, 1, std::nullopt},
        {"no band of that name", built_in, RigReading{"LSB", "11m", 27'000'000}, 1, std::nullopt},
        {"no step", BandPlan{Band{"b", 1'000, 2'000, {}}}, RigReading{"", "b", 1'500}, 1, std::nullopt},
        {"step 0", with_step(std::int64_t{0}), RigReading{"", "b", 1'500}, 1, std::nullopt},
        {"negative step", with_step(std::int64_t{-10}), RigReading{"", "b", 1'500}, -1, std::nullopt},
        {"float step", with_step(10.0), RigReading{"", "b", 1'500}, 1, std::nullopt},
        {"text step", with_step(std::string("10")), RigReading{"", "b", 1'500}, 1, std::nullopt},
        {"step down", with_step(std::int64_t{10}), RigReading{"", "b", 1'500}, -1, 1'490},
        {"frequency beyond 63 bits", huge, RigReading{"", "h", std::uint64_t{1} << 63}, -1, std::nullopt},
        {"sum overflows", huge, RigReading{"", "h", 10}, 1, std::nullopt},
        {"product overflows", huge, RigReading{"", "h", 10}, 2, std::nullopt},
        {"below zero", huge, RigReading{"", "h", 10}, -1, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(band_step(c.plan, c.reading, c.direction), c.result) << c.name;
    }
}

}  // namespace
}  // namespace tessaron::app
