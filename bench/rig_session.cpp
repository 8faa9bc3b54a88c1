// rig_session: drives the real rig worker through a list of steps against a rigctld and prints
// every change of its status as one JSON line, to see what a session does and how long each step
// takes on a real rig.
//
//   rig_session [--script FILE] [--bands FILE] [--port NAME=HOST:PORT]... [--lead-in S] [--tail S]
//               [--poll S] STEP...
//   steps: key, unkey, band=NAME, freq=HZ, wait=SECONDS
//
// Without --script the built-in script runs, without --port the port "rig" is 127.0.0.1:4532.
// Exit 0 when the worker ended Disconnected without an error, 1 when it ended Failed or with an
// error (a rig script's failing close included), 2 for a bad command line.
#include <fmt/core.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <unistd.h>

#include "json_text.hpp"
#include "number_option.hpp"
#include "storage/bands.hpp"
#include "storage/text_file.hpp"
#include "worker/rig/rig_handle.hpp"

namespace {

using namespace tessaron;
using namespace tessaron::app;
using bench::parse_number;
using Clock = std::chrono::steady_clock;

// One step: a command to send, or a pause.
struct Step {
    // When this is set, main sends it and ignores wait_seconds; when it is empty, the step is a
    // pause of that length.
    std::optional<RigCommand> command;
    double wait_seconds = 0.0;
};

struct Options {
    std::optional<std::filesystem::path> script;
    std::optional<std::filesystem::path> bands;
    std::map<std::string, std::string> ports;
    double lead_in = 0.2;
    double tail = 0.05;
    double poll = 1.0;
    std::vector<Step> steps;
};

// Options and steps may be mixed freely. Steps keep their order, while an option holds for the
// whole session wherever it stands, because main reads the options before it runs the first step.
[[nodiscard]] std::expected<Options, std::string> parse_options(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        // Moves the loop's `i` on to the value, so one call per option. The returned view points
        // into argv and stays valid while the program runs.
        const auto value = [&]() -> std::expected<std::string_view, std::string> {
            if (i + 1 >= argc) {
                return std::unexpected(fmt::format("{} needs a value", argument));
            }
            return std::string_view(argv[++i]);
        };
        const auto seconds = [&](double& out) -> std::expected<void, std::string> {
            const auto text = value();
            if (!text) {
                return std::unexpected(text.error());
            }
            const auto number = parse_number<double>(*text);
            // Written as a negated >= so that NaN, which from_chars reads from the text "nan", is
            // refused along with negative numbers.
            if (!number || !(*number >= 0.0)) {
                return std::unexpected(fmt::format("{} needs seconds, not {}", argument, *text));
            }
            out = *number;
            return {};
        };
        // Starts out as success. Only the three options in seconds assign it, and the single check
        // after the chain reports their failure; the other branches return their errors directly.
        std::expected<void, std::string> done;
        if (argument == "--script" || argument == "--bands") {
            const auto text = value();
            if (!text) {
                return std::unexpected(text.error());
            }
            (argument == "--script" ? options.script : options.bands) = std::filesystem::path(*text);
        } else if (argument == "--port") {
            const auto text = value();
            if (!text) {
                return std::unexpected(text.error());
            }
            // Splits at the first equals sign and refuses an empty name. The rest is stored as
            // typed, and a later --port with the same name replaces the earlier one.
            const std::size_t equals = text->find('=');
            if (equals == std::string_view::npos || equals == 0) {
                return std::unexpected(fmt::format("--port needs NAME=HOST:PORT, not {}", *text));
            }
            options.ports[std::string(text->substr(0, equals))] = std::string(text->substr(equals + 1));
        } else if (argument == "--lead-in") {
            done = seconds(options.lead_in);
        } else if (argument == "--tail") {
            done = seconds(options.tail);
        } else if (argument == "--poll") {
            done = seconds(options.poll);
        } else if (argument == "key" || argument == "unkey") {
            options.steps.push_back({argument == "key" ? RigCommand::key() : RigCommand::unkey()});
        } else if (argument.starts_with("band=")) {
            options.steps.push_back({RigCommand::change_band(std::string(argument.substr(5)))});
        } else if (argument.starts_with("freq=")) {
            // Whole hertz only: "14230000" is taken, but "14.23e6" is refused because the integer
            // parse stops at the dot.
            const auto hertz = parse_number<std::uint64_t>(argument.substr(5));
            if (!hertz) {
                return std::unexpected(fmt::format("freq= needs hertz, not {}", argument.substr(5)));
            }
            options.steps.push_back({RigCommand::set_frequency(*hertz)});
        } else if (argument.starts_with("wait=")) {
            const auto wait = parse_number<double>(argument.substr(5));
            if (!wait || !(*wait >= 0.0)) {
                return std::unexpected(fmt::format("wait= needs seconds, not {}", argument.substr(5)));
            }
            options.steps.push_back({std::nullopt, *wait});
        } else {
            return std::unexpected(fmt::format("unknown argument {}", argument));
        }
        if (!done) {
            return std::unexpected(done.error());
        }
    }
    // The default applies only when no --port was given at all. Naming some other port therefore
    // leaves "rig" undefined unless it is listed too.
    if (options.ports.empty()) {
        options.ports["rig"] = "127.0.0.1:4532";
    }
    return options;
}

// The switch has no default, so a compiler can warn when a new state lacks a case. The last return
// serves values outside the listed ones.
const char* state_name(RigState state) {
    switch (state) {
        case RigState::Disconnected:
            return "Disconnected";
        case RigState::Connecting:
            return "Connecting";
        case RigState::Receiving:
            return "Receiving";
        case RigState::Transmitting:
            return "Transmitting";
        case RigState::Failed:
            return "Failed";
    }
    return "unknown";
}

// Missing parts become JSON null: without a reading, band, frequency and mode are all null, and
// with one the band alone can still be null. Text goes through json_string, so quotes in an error
// message cannot break the line.
std::string status_line(const RigStatus& status, double seconds) {
    const auto& reading = status.reading;
    return fmt::format(
        R"({{"seconds": {:.3f}, "state": "{}", "error": {}, "band": {}, "frequency": {}, "mode": {}}})",
        seconds, state_name(status.state),
        status.error ? tessaron::bench::json_string(to_string(*status.error)) : "null",
        reading && reading->band ? tessaron::bench::json_string(*reading->band) : "null",
        reading ? std::to_string(reading->frequency) : "null",
        reading ? tessaron::bench::json_string(reading->mode) : "null");
}

// Prints the status whenever it differs from the last one printed.
class StatusPrinter {
  public:
    StatusPrinter(std::shared_ptr<base::Slot<RigStatus>> status, Clock::time_point start)
        : m_status(std::move(status)), m_start(start) {}

    // Not for two threads at once, since m_last has no lock: the watcher thread calls it while it
    // runs, and main only after joining that thread.
    RigStatus print_if_changed() {
        // Copies the status under the lock and formats the copy afterwards, so the worker is not
        // held up by the printing.
        const RigStatus status = m_status->lock_ignoring_poison([](RigStatus& held) { return held; });
        const double seconds = std::chrono::duration<double>(Clock::now() - m_start).count();
        // The comparison uses a line with the time fixed at zero. With the real time in it, nearly
        // every look would seem to be a change.
        const std::string compared = status_line(status, 0.0);
        if (compared != m_last) {
            m_last = compared;
            std::puts(status_line(status, seconds).c_str());
            // Shows each line at once even when standard output is a pipe, which would otherwise
            // be buffered in blocks.
            std::fflush(stdout);
        }
        return status;
    }

  private:
    std::shared_ptr<base::Slot<RigStatus>> m_status;
    Clock::time_point m_start;
    // Empty at first, and no status line is empty, so the first call prints the starting status.
    std::string m_last;
};

}  // namespace

int main(int argc, char** argv) {
    const auto options = parse_options(argc, argv);
    if (!options) {
        std::fprintf(stderr, "rig_session: %s\n", options.error().c_str());
        return 2;
    }
    auto plan = std::make_shared<BandPlan>(built_in_band_plan());
    if (options->bands) {
        const auto text = read_text_file(*options->bands);
        // read_text_file has three outcomes: an error, no file, or the text. Without text,
        // `parsed` holds a default plan that counts as success, so the checks below must look at
        // `text` before `parsed`.
        const auto parsed =
            text && *text ? parse_band_plan(**text) : std::expected<BandPlan, BandPlanError>{};
        const std::string problem = !text     ? to_string(text.error())
                                    : !*text  ? std::string("no such file")
                                    : !parsed ? to_string(parsed.error())
                                              : std::string();
        if (!problem.empty()) {
            std::fprintf(stderr, "rig_session: %s: %s\n", options->bands->c_str(), problem.c_str());
            return 2;
        }
        *plan = *parsed;
    }
    // The worker reads rigcontrol.lua from its configuration folder: a private one holds the copy,
    // made under a name nobody can guess, so that no other user can plant a script there first.
    std::string pattern = (std::filesystem::temp_directory_path() / "rig_session-XXXXXX").string();
    // mkdtemp writes the chosen name over the X's in place, which is why `pattern` is a mutable
    // string; from here on it holds the real folder name.
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::fprintf(stderr, "rig_session: could not make a private folder: %s\n", std::strerror(errno));
        return 2;
    }
    const std::filesystem::path folder = pattern;
    if (options->script) {
        std::error_code error;
        // The error-code form does not throw, so the folder can be removed before leaving.
        std::filesystem::copy_file(*options->script, folder / "rigcontrol.lua", error);
        if (error) {
            std::fprintf(stderr, "rig_session: %s: %s\n", options->script->c_str(), error.message().c_str());
            std::filesystem::remove_all(folder);
            return 2;
        }
    }

    RigWorkerSetup setup;
    setup.config_directory = folder;
    setup.lead_in = rig_seconds(options->lead_in);
    setup.tail = rig_seconds(options->tail);
    setup.poll_interval = rig_poll_interval(options->poll);
    setup.band_plan = plan;
    setup.ports = options->ports;

    // Taken before the worker starts, so the printed seconds include the time spent connecting.
    const auto start = Clock::now();
    auto handle = std::make_unique<RigHandle>(start_rig_worker(std::move(setup)));
    // The printer keeps its own shared pointer to the status, which lets it read the final state
    // after the handle is gone.
    StatusPrinter printer(handle->status, start);
    std::atomic<bool> watching = true;
    // Looks every 2 ms, so a state that passes more quickly can go unprinted, and the printed
    // times are no finer than that.
    std::thread watcher([&] {
        while (watching.load()) {
            printer.print_if_changed();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    // No step waits for the outcome of the one before; only the pauses space them out. With "key
    // wait=2 unkey", the unkey is sent about 2 seconds after the key.
    for (const Step& step : options->steps) {
        if (step.command) {
            handle->commands->send(*step.command);
        } else {
            std::this_thread::sleep_for(std::chrono::duration<double>(step.wait_seconds));
        }
    }
    // The watcher is still running here, so the changes during the close are printed as they
    // happen.
    handle.reset();  // closes the channel and joins the worker
    watching.store(false);
    watcher.join();
    // Catches a change made after the watcher's last look, and gives the state the exit code is
    // decided on.
    const RigStatus final_status = printer.print_if_changed();
    std::filesystem::remove_all(folder);
    return final_status.state == RigState::Disconnected && !final_status.error ? 0 : 1;
}
