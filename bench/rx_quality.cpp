// rx_quality: how well the receiver does on impaired audio. It sends the reference scene in every
// receivable mode in memory, impairs the audio (white noise, a frequency offset, a sample-rate
// error, the VIS header cut off), receives it with the real receive session on audio time, and
// prints per case the mode detected, the rows decoded, the aligned PSNR and the CPU time, then the
// PSNR again as a table of modes by cases. A measuring tool: it sets no thresholds.
//
//   rx_quality [--modes NAME,...] [--cases CASE,...] [--rate HZ] [--slant on|off] [--jobs N] [--seed N]
#include <fmt/core.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <expected>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "cpu_time.hpp"
#include "number_option.hpp"
#include "sstv/image/mode.hpp"
#include "sstv/tx/budget.hpp"
#include "sstv/tx/header.hpp"
#include "sstv/tx/testing/transmission_audio.hpp"
#include "sstv_rx/front_end/sync/mode_selection.hpp"
#include "sstv_rx/session/audio_time_reception.hpp"
#include "sstv_rx/session/testing/reception_record.hpp"
#include "sstv_rx/session/testing/reference_scene.hpp"

namespace {

using namespace tessaron;
using bench::parse_number;
using bench::thread_cpu_seconds;
using sstv::SstvMode;

// Enough silence after the transmission for the slant refinement (up to 15 s), the FSK ID wait
// (4 s) and the stall rule (20 s) to run out; fed only while the session still needs it.
constexpr double TAIL_SECONDS = 25.0;
// The search range handed to aligned_rgba_psnr in each direction. print_header prints the same two
// constants, so a change here alters both the scores and their description, and PSNRs taken with
// other values don't compare.
constexpr int SHIFT_COLUMNS = 3;
constexpr int SHIFT_ROWS = 2;
// More threads than the table has cases buy nothing.
constexpr unsigned MAX_JOBS = 256;
constexpr const char* USAGE =
    "usage: rx_quality [--modes NAME,...] [--cases CASE,...] [--rate HZ] [--slant on|off] [--jobs N] "
    "[--seed N]";

// Decides how impaired_audio treats the audio and what a case's value means; None and NoVis don't
// read the value.
enum class Impairment { None, Noise, Offset, RateError, NoVis };

// The name is both what --cases matches and the heading of the summary column. It views a string
// literal, so copies of a Case stay valid on whichever thread they land.
struct Case {
    std::string_view name;
    Impairment impairment;
    double value;  // dB, Hz or ppm
};

// Without --cases all of these run, in this order, which is also the column order of the summary.
// The longest names, such as rate+300ppm, have 11 characters and just fill the 11-wide summary
// columns.
constexpr Case CASES[] = {
    {"clean", Impairment::None, 0.0},
    {"snr20", Impairment::Noise, 20.0},
    {"snr15", Impairment::Noise, 15.0},
    {"snr10", Impairment::Noise, 10.0},
    {"snr5", Impairment::Noise, 5.0},
    {"snr3", Impairment::Noise, 3.0},
    {"snr0", Impairment::Noise, 0.0},
    {"offset+50", Impairment::Offset, 50.0},
    {"offset-50", Impairment::Offset, -50.0},
    {"offset+100", Impairment::Offset, 100.0},
    {"offset-100", Impairment::Offset, -100.0},
    {"rate+300ppm", Impairment::RateError, 300.0},
    {"rate-300ppm", Impairment::RateError, -300.0},
    {"novis", Impairment::NoVis, 0.0},
};

// The two lists start empty here; parse_options fills them with the defaults before it looks at
// the arguments. After that the worker threads share one const Options.
struct Options {
    std::vector<SstvMode> modes;
    std::vector<Case> cases;
    std::uint32_t rate = 48'000;
    bool slant = true;
    unsigned jobs = 1;
    std::uint64_t seed = 1;  // of the white noise; another draws other noise of the same power
};

// Cuts at commas into views of the argument, so the text must outlive the parts. "a,b" gives two
// parts, "a,,b" three with an empty one in the middle, "a," only one, and an empty text none.
std::vector<std::string_view> split(std::string_view text) {
    std::vector<std::string_view> parts;
    while (!text.empty()) {
        const std::size_t comma = text.find(',');
        // Without a comma find gives npos, and substr then takes the whole rest as the last part.
        parts.push_back(text.substr(0, comma));
        text = comma == std::string_view::npos ? std::string_view{} : text.substr(comma + 1);
    }
    return parts;
}

// Reads the arguments as option and value pairs over the defaults and stops at the first one it
// can't use. When an option is given twice, the later value replaces the earlier.
[[nodiscard]] std::expected<Options, std::string> parse_options(int argc, char** argv) {
    Options options;
    for (std::size_t i = 0; i < sstv::MODE_COUNT; ++i) {
        if (sstv::RASTER_MODES.contains(*sstv::mode_from_index(i))) {
            options.modes.push_back(*sstv::mode_from_index(i));
        }
    }
    options.cases.assign(std::begin(CASES), std::end(CASES));
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        // Comes before the option's name is looked at, so a last argument standing alone is
        // reported as lacking a value even when its name is unknown.
        if (i + 1 >= argc) {
            return std::unexpected(fmt::format("{} needs a value", argument));
        }
        const std::string_view value = argv[++i];
        if (argument == "--modes") {
            // A named list replaces the default of all raster modes instead of adding to it. The
            // names keep the order given, which becomes the row order, and a mode named twice runs
            // twice.
            options.modes.clear();
            for (const std::string_view name : split(value)) {
                const auto mode = sstv::find_mode_by_name(name);
                if (!mode || !sstv::RASTER_MODES.contains(*mode)) {
                    return std::unexpected(fmt::format("{} is not a receivable mode", name));
                }
                options.modes.push_back(*mode);
            }
        } else if (argument == "--cases") {
            options.cases.clear();
            for (const std::string_view name : split(value)) {
                const auto found = std::find_if(std::begin(CASES), std::end(CASES),
                                                [&](const Case& entry) { return entry.name == name; });
                if (found == std::end(CASES)) {
                    return std::unexpected(fmt::format("no case is named {}", name));
                }
                options.cases.push_back(*found);
            }
        } else if (argument == "--rate") {
            const auto rate =
                parse_number<std::uint32_t>(value, bench::MIN_SAMPLE_RATE, bench::MAX_SAMPLE_RATE);
            if (!rate) {
                return std::unexpected(fmt::format("--rate needs a whole number of Hz from {} to {}, not {}",
                                                   bench::MIN_SAMPLE_RATE, bench::MAX_SAMPLE_RATE, value));
            }
            options.rate = *rate;
        } else if (argument == "--slant") {
            if (value != "on" && value != "off") {
                return std::unexpected(fmt::format("--slant needs on or off, not {}", value));
            }
            options.slant = value == "on";
        } else if (argument == "--jobs") {
            // The lower bound is 1 because the calling thread is itself one of the jobs in
            // run_all.
            const auto jobs = parse_number<unsigned>(value, 1, MAX_JOBS);
            if (!jobs) {
                return std::unexpected(
                    fmt::format("--jobs needs a whole number from 1 to {}, not {}", MAX_JOBS, value));
            }
            options.jobs = *jobs;
        } else if (argument == "--seed") {
            const auto seed = parse_number<std::uint64_t>(value);
            if (!seed) {
                return std::unexpected(fmt::format("--seed needs a whole number, not {}", value));
            }
            options.seed = *seed;
        } else {
            return std::unexpected(fmt::format("unknown option {}", argument));
        }
    }
    return options;
}

// A sample-rate error: the audio made at the rate, off by `ppm`, nearest a whole hertz.
std::uint32_t rendered_rate(std::uint32_t rate, const Case& c) {
    if (c.impairment != Impairment::RateError) {
        return rate;
    }
    // At 48,000 Hz, +300 ppm is 48,014.4 and rounds to 48,014, an error of about 292 ppm in
    // effect; -300 ppm gives 47,986.
    return static_cast<std::uint32_t>(std::lround(rate * (1.0 + c.value * 1e-6)));
}

// Renders the scene and then applies the one impairment of the case. The seed matters to the noise
// cases alone, and as it is the same for every mode and case, a row can be run again by itself
// with the same seed.
std::vector<float> impaired_audio(SstvMode mode, const sstv::RgbPicture& scene, std::uint32_t rate,
                                  const Case& c, std::uint64_t seed) {
    std::vector<float> audio = sstv::test::transmission_audio(mode, scene, rendered_rate(rate, c));
    switch (c.impairment) {
        case Impairment::None:
        // Nothing is left to do: the error went in above, where the audio was made at
        // rendered_rate. The receiver is later told the nominal rate, and that mismatch is the
        // impairment.
        case Impairment::RateError:
            break;
        case Impairment::Noise:
            sstv::test::add_white_noise(audio, rate, c.value, seed);
            break;
        case Impairment::Offset:
            audio = sstv::test::shift_frequency(audio, rate, c.value);
            break;
        case Impairment::NoVis: {
            // The two durations are added first and converted to a sample position once. The
            // receiver then starts at what follows the header.
            const std::uint64_t header = sstv::sample_position(sstv::PREAMBLE_PS + sstv::VIS_HEADER_PS, rate);
            // The minimum keeps the end of the erased range inside the vector; erasing past its
            // end would be undefined.
            audio.erase(audio.begin(), audio.begin() + static_cast<std::ptrdiff_t>(
                                                           std::min<std::uint64_t>(header, audio.size())));
            break;
        }
    }
    return audio;
}

// One case's line of the table and its cell in the summary.
struct Measured {
    // Ends with a newline of its own and may run over several lines, as the reported errors are
    // appended to it.
    std::string line;
    std::string cell;  // the PSNR, "none" without a picture, "wrong" for another mode
};

// Makes the audio, receives it and judges the first picture; later pictures show up in the count
// alone. It writes to nothing but its own locals, which lets run_all call it from several threads
// at once.
Measured measure(SstvMode mode, const Case& c, const Options& options) {
    const sstv::RgbPicture scene = rx::testing::reference_scene(mode);
    const std::vector<float> audio = impaired_audio(mode, scene, options.rate, c, options.seed);
    const rx::AudioTimeSettings settings{
        .rate = options.rate,
        .receive = {.mode = rx::ModeSelection::automatic(), .slant = options.slant},
        .log = {},
        .live_rasters = rx::LiveRasters::Omitted,
        .tail_samples = static_cast<std::size_t>(TAIL_SECONDS * options.rate),
    };
    // The clock starts after the scene and the impaired audio are made and stops before the
    // scoring, so neither counts as reception. It is this thread's time, so other workers running
    // alongside don't add to it.
    const double start = thread_cpu_seconds();
    const rx::testing::ReceptionRecord record = rx::testing::record_reception(audio, settings);
    const double cpu_seconds = thread_cpu_seconds() - start;
    const std::vector<rx::testing::TalliedPicture> pictures = record.tally.pictures();

    // These stay as they are when no picture came out, so such a case still fills its line and its
    // summary cell.
    std::string detected = "none";
    std::string cell = "none";
    std::string rows = "-";
    std::string psnr = "-";
    std::string shift = "-";
    if (!pictures.empty()) {
        const rx::testing::TalliedPicture& first = pictures.front();
        rows = fmt::format("{}/{}", first.rows, first.total_rows);
        // The PSNR is taken only when the mode matches, since a picture decoded as another mode is
        // not comparable with this scene. The rows are set before this test and are shown either
        // way.
        if (first.picture.mode == mode) {
            detected = "right";
            const rx::testing::AlignedPsnr aligned =
                rx::testing::aligned_rgba_psnr(scene, first.picture.picture, SHIFT_COLUMNS, SHIFT_ROWS);
            psnr = fmt::format("{:.2f}", aligned.db);
            cell = fmt::format("{:.1f}", aligned.db);
            shift = fmt::format("{:+d},{:+d}", aligned.columns, aligned.rows);
        } else {
            detected = fmt::format("wrong: {}", sstv::mode_spec(first.picture.mode).name);
            cell = "wrong";
        }
    }
    // The field widths repeat those of the column titles at the end of print_header; change both
    // together or the table no longer lines up.
    std::string line =
        fmt::format("{:<10} {:<12} {:<18} {:>4} {:>8} {:>8} {:>6} {:>7.2f}\n", sstv::mode_spec(mode).name,
                    c.name, detected, pictures.size(), rows, psnr, shift, cpu_seconds);
    // Keeps the first of equal errors, in the order they were recorded. They go into the same
    // string as the case's line, so they stay under it when several threads finish at once.
    std::vector<std::string> reported;
    for (const std::string& error : record.errors) {
        if (std::find(reported.begin(), reported.end(), error) == reported.end()) {
            reported.push_back(error);
            line += fmt::format("    reported: {}\n", error);
        }
    }
    return {std::move(line), std::move(cell)};
}

// Must run before run_all starts its workers, as they print to the same stdout.
void print_header(const Options& options) {
    fmt::print("rx_quality: the reference scene sent in memory and received by the real receive session\n");
    fmt::print(
        "  at {} Hz, automatic mode detection, slant correction {}, up to {:.0f} s of silence "
        "after each transmission.\n",
        options.rate, options.slant ? "on" : "off", TAIL_SECONDS);
    fmt::print(
        "  snrN: Gaussian white noise; SNR = mean power of the whole signal over the noise power "
        "within 3 kHz\n        (the noise spread flat from 0 to half the rate, seed {}), N dB.\n",
        options.seed);
    fmt::print("  offset+N: every frequency moved by N Hz (a mistuned single-sideband receiver).\n");
    fmt::print(
        "  rate+Nppm: the audio made at the rate off by N ppm (nearest whole Hz) and received as the "
        "rate.\n");
    fmt::print(
        "  novis: the preamble and VIS header cut off; the mode must be recognised from the sync "
        "pulses.\n");
    fmt::print(
        "  detected: the first picture's mode. pics: distinct pictures handed out. rows: rows decoded "
        "of the first.\n");
    fmt::print(
        "  PSNR: RGB, dB, of the first picture against the scene, the best of the shifts up to ±{} "
        "columns\n        and ±{} rows, always over the scene less {} columns and {} rows at each side; "
        "shift: the\n        received picture's offset (columns,rows) at that best.\n",
        SHIFT_COLUMNS, SHIFT_ROWS, SHIFT_COLUMNS, SHIFT_ROWS);
    fmt::print("  reported: the errors the session published, each once.\n");
    fmt::print("  cpu s: CPU seconds of the reception alone (thread time).\n\n");
    fmt::print("{:<10} {:<12} {:<18} {:>4} {:>8} {:>8} {:>6} {:>7}\n", "mode", "case", "detected", "pics",
               "rows", "PSNR", "shift", "cpu s");
}

// The PSNR of every case again, a row per mode and a column per case, for comparing modes.
void print_summary(const Options& options, const std::vector<std::string>& cells) {
    fmt::print("\nPSNR, dB: a row per mode, a column per case\n{:<10}", "mode");
    for (const Case& c : options.cases) {
        fmt::print(" {:>11}", c.name);
    }
    // Walks the cells in the order run_all queued the jobs: modes outside, cases inside. With all
    // 14 cases the third cell of the second mode is number 14 + 2 = 16. Swapping the loops in one
    // place alone would put values under the wrong headings.
    std::size_t next = 0;
    for (const SstvMode mode : options.modes) {
        fmt::print("\n{:<10}", sstv::mode_spec(mode).name);
        for (std::size_t i = 0; i < options.cases.size(); ++i) {
            fmt::print(" {:>11}", cells[next++]);
        }
    }
    fmt::print("\n");
}

// Runs the cases on `jobs` threads and prints the lines in table order as they become ready, then
// the summary.
void run_all(const Options& options) {
    struct Job {
        SstvMode mode;
        Case c;
    };
    std::vector<Job> jobs;
    for (const SstvMode mode : options.modes) {
        for (const Case& c : options.cases) {
            jobs.push_back({mode, c});
        }
    }
    // Both vectors get their full size before the threads start, so a result goes to its job's
    // index and nothing is reallocated. An empty optional marks a job that hasn't finished.
    std::vector<std::optional<std::string>> lines(jobs.size());
    std::vector<std::string> cells(jobs.size());
    // Guards lines, cells, printed and the writing to stdout. The jobs themselves are only read
    // once the threads run.
    std::mutex mutex;
    std::size_t printed = 0;
    std::atomic<std::size_t> next{0};
    const auto worker = [&] {
        // The atomic increment gives each index to a single worker. A worker stops at the first
        // index past the end, so threads beyond the number of jobs do nothing.
        for (std::size_t i = next++; i < jobs.size(); i = next++) {
            // Done before the lock is taken; under it the receptions would run one after another.
            Measured measured = measure(jobs[i].mode, jobs[i].c, options);
            std::lock_guard guard(mutex);
            lines[i] = std::move(measured.line);
            cells[i] = std::move(measured.cell);
            // Prints as far as the finished lines reach without a gap. If jobs 0 and 2 are done,
            // it prints 0 and stops at 1; whoever finishes 1 then prints 1 and 2. The last worker
            // to finish leaves nothing unprinted.
            for (; printed < lines.size() && lines[printed]; ++printed) {
                std::fputs(lines[printed]->c_str(), stdout);
                std::fflush(stdout);
            }
        }
    };
    std::vector<std::thread> threads;
    // Starts at 1 because the calling thread works too: --jobs 4 starts three threads, --jobs 1
    // none.
    for (unsigned t = 1; t < options.jobs; ++t) {
        threads.emplace_back(worker);
    }
    worker();
    // The workers use this function's locals by reference, so they must end before it returns, and
    // before the summary reads the cells without the lock.
    for (std::thread& thread : threads) {
        thread.join();
    }
    print_summary(options, cells);
}

}  // namespace

// Returns 2 for arguments it can't use, with the message on stderr. Once the cases have run it
// returns 0 however badly they were received, since the results are for reading and not a pass or
// fail.
int main(int argc, char** argv) {
    const auto options = parse_options(argc, argv);
    if (!options) {
        std::fprintf(stderr, "rx_quality: %s\n%s\n", options.error().c_str(), USAGE);
        return 2;
    }
    print_header(*options);
    run_all(*options);
    return 0;
}
