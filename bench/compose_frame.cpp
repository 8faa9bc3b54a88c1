// compose_frame: one transmit frame composed as the compose worker composes it, with its caches,
// timed. The first composition reads and parses the template, decodes and fits the stock picture
// and reads the template's pictures; each repeat changes only a text variable, as a new QSO number
// does, and so shows what a recomposition costs. Writes the frame as PNG and prints one JSON line.
//
//   compose_frame --template FILE.kdl --stock PICTURE --mode NAME [--assets DIR]
//                 [--received PICTURE] [--var NAME=VALUE]... [--repeat N] OUT.png
#include <fmt/core.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <expected>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cpu_time.hpp"
#include "json_text.hpp"
#include "number_option.hpp"
#include "sstv/image/mode.hpp"
#include "sstv_template/picture/image_codec.hpp"
#include "worker/compose/compose_frame.hpp"

namespace {

using namespace tessaron;
using bench::json_string;
using bench::parse_number;

constexpr std::string_view USAGE =
    "usage: compose_frame --template FILE.kdl --stock PICTURE --mode NAME [--assets DIR] "
    "[--received PICTURE] [--var NAME=VALUE]... [--repeat N] OUT.png";

// The parsed command line. Template, stock, mode and output are required; the rest may stay at
// their defaults.
struct Options {
    std::filesystem::path template_path;
    std::filesystem::path stock;
    sstv::SstvMode mode{};
    std::optional<std::filesystem::path> assets;
    std::optional<std::filesystem::path> received;
    std::vector<std::pair<std::string, std::string>> variables;
    std::size_t repeat = 20;
    std::filesystem::path output;
};

// A command line that cannot be used: the reason, then the usage line; exit status 2.
struct UsageError {
    std::string reason;
};

// Reads the arguments in any order, then checks that the required ones are there. Variable names
// are not checked here but in set_variable, once a request exists.
[[nodiscard]] std::expected<Options, UsageError> parse_options(int argc, char** argv) {
    Options options;
    // Optional, so that a missing --mode can be told from a name no mode has; the lookup waits
    // until all arguments are read.
    std::optional<std::string> mode_name;
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (!argument.starts_with("--")) {
            positional.emplace_back(argument);
            continue;
        }
        // Each option takes a value, so one in last place is an error, and an unknown option there
        // gets this message too.
        if (i + 1 >= argc) {
            return std::unexpected(UsageError{fmt::format("{} needs a value", argument)});
        }
        // The next argument is taken as it is, even when it starts with two dashes.
        const std::string value = argv[++i];
        if (argument == "--template") {
            options.template_path = value;
        } else if (argument == "--stock") {
            options.stock = value;
        } else if (argument == "--mode") {
            mode_name = value;
        } else if (argument == "--assets") {
            options.assets = value;
        } else if (argument == "--received") {
            options.received = value;
        } else if (argument == "--var") {
            // The first equals sign splits the text: custom.note=a=b gives the name custom.note
            // and the value a=b. An empty value is accepted.
            const std::size_t equals = value.find('=');
            if (equals == std::string::npos) {
                return std::unexpected(UsageError{fmt::format("--var needs NAME=VALUE, not {}", value)});
            }
            options.variables.emplace_back(value.substr(0, equals), value.substr(equals + 1));
        } else if (argument == "--repeat") {
            const auto repeat = parse_number<std::size_t>(value);
            // Zero is refused because the median needs at least one timing.
            if (!repeat || *repeat == 0) {
                return std::unexpected(
                    UsageError{fmt::format("--repeat needs a whole number from 1, not {}", value)});
            }
            options.repeat = *repeat;
        } else {
            return std::unexpected(UsageError{fmt::format("unknown option {}", argument)});
        }
    }
    if (options.template_path.empty() || options.stock.empty() || !mode_name || positional.size() != 1) {
        // An empty reason makes main print the usage line alone.
        return std::unexpected(UsageError{});
    }
    const auto mode = sstv::find_mode_by_name(*mode_name);
    if (!mode) {
        return std::unexpected(UsageError{fmt::format("no mode is named {}", *mode_name)});
    }
    options.mode = *mode;
    options.output = positional.front();
    return options;
}

// Sets the request field behind the variable `name`.
[[nodiscard]] std::expected<void, UsageError> set_variable(app::ComposeRequest& request,
                                                           const std::string& name,
                                                           const std::string& value) {
    // The table points into the caller's request, so a match writes straight to its field. The
    // pointers are used within this call alone.
    const std::pair<std::string_view, std::string*> fields[] = {
        {"station.callsign", &request.station_callsign}, {"station.qth", &request.station_qth},
        {"station.grid", &request.station_grid},         {"contact.callsign", &request.contact_callsign},
        {"report.sent", &request.report_sent},           {"report.received", &request.report_received},
        {"report.number", &request.report_number},
    };
    for (const auto& [field_name, field] : fields) {
        if (name == field_name) {
            *field = value;
            return {};
        }
    }
    // The prefix has 7 characters, so a bare "custom." has no name left and ends in the error
    // below. When a name is given twice, the later value wins.
    if (name.starts_with("custom.") && name.size() > 7) {
        request.custom_variables.insert_or_assign(name.substr(7), value);
        return {};
    }
    if (name == "radio.band" || name == "radio.frequency") {
        // Band and frequency share one reading. Whichever comes first creates it and the other
        // reuses it, so setting the second does not wipe the first.
        app::RigReading& reading = request.radio ? *request.radio : request.radio.emplace();
        if (name == "radio.band") {
            reading.band = value;
            return {};
        }
        const auto hertz = parse_number<std::uint64_t>(value);
        if (!hertz) {
            return std::unexpected(
                UsageError{fmt::format("radio.frequency needs whole hertz, not {}", value)});
        }
        reading.frequency = *hertz;
        return {};
    }
    return std::unexpected(UsageError{fmt::format("no request field is behind the variable {}", name)});
}

// Gives the picture that stands as the last received one. Without --received it is black in the
// mode's size, 320 by 240 for Robot36; a decoded file keeps its own size.
[[nodiscard]] std::expected<std::shared_ptr<const sstv::RgbPicture>, std::string> received_picture(
    const Options& options) {
    const sstv::ModeSpec& spec = sstv::mode_spec(options.mode);
    if (!options.received) {
        return std::make_shared<const sstv::RgbPicture>(sstv::RgbPicture::black(spec.width, spec.height));
    }
    auto decoded = tmpl::decode_image_file(*options.received, 3);
    if (!decoded) {
        return std::unexpected(decoded.error());
    }
    // One factor is widened to size_t first, so the product is not computed in a narrower type.
    std::vector<sstv::Rgb> pixels(std::size_t{decoded->width} * decoded->height);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        // Three bytes make one pixel: pixel 2 is read from bytes 6, 7 and 8.
        pixels[i] = {decoded->pixels[3 * i], decoded->pixels[3 * i + 1], decoded->pixels[3 * i + 2]};
    }
    auto picture = sstv::RgbPicture::from_pixels(decoded->width, decoded->height, std::move(pixels));
    if (!picture) {
        return std::unexpected(sstv::to_string(picture.error()));
    }
    return std::make_shared<const sstv::RgbPicture>(std::move(*picture));
}

[[nodiscard]] std::expected<void, std::string> write_png(const std::filesystem::path& path,
                                                         const sstv::RgbPicture& frame) {
    std::vector<std::uint8_t> pixels;
    // Reserving the full size avoids reallocations while the pixels are flattened into the row of
    // bytes the encoder takes.
    pixels.reserve(frame.pixels.size() * 3);
    for (const sstv::Rgb& pixel : frame.pixels) {
        pixels.insert(pixels.end(), pixel.begin(), pixel.end());
    }
    const auto png = tmpl::encode_png(static_cast<std::uint32_t>(frame.width),
                                      static_cast<std::uint32_t>(frame.height), 3, pixels);
    if (!png) {
        return std::unexpected(png.error().message);
    }
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(png->data()), static_cast<std::streamsize>(png->size()));
    // One check covers opening and writing, since a write to a file that did not open also leaves
    // the stream failed.
    if (!file) {
        return std::unexpected(fmt::format("cannot write {}", path.string()));
    }
    return {};
}

// The steady clock is used because changes to the system time do not move it.
double milliseconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double cpu_milliseconds_since(double start_seconds) {
    return (bench::process_cpu_seconds() - start_seconds) * 1e3;
}

// The median of `values`, which it sorts.
double median(std::vector<double>& values) {
    // The values must not be empty. With the default 20 repeats the result is the mean of the
    // sorted entries 9 and 10; with 5 it is entry 2.
    std::ranges::sort(values);
    const std::size_t half = values.size() / 2;
    return values.size() % 2 == 1 ? values[half] : (values[half - 1] + values[half]) / 2.0;
}

// Builds the request, times one first composition and then the repeats, and writes the PNG and the
// JSON line once all have succeeded. It returns 2 for an unusable variable and 1 for a failure
// while working.
int run(const Options& options) {
    app::ComposeRequest request;
    request.template_path = options.template_path;
    request.stock_path = options.stock;
    // Without --assets the template's own folder serves: templates/a.kdl gives templates, and a
    // bare a.kdl gives the current folder.
    request.assets_folder = options.assets.value_or(
        options.template_path.has_parent_path() ? options.template_path.parent_path() : ".");
    // Set before the variables are applied, so --var report.number can replace it for the first
    // composition.
    request.report_number = "001";
    for (const auto& [name, value] : options.variables) {
        if (auto set = set_variable(request, name, value); !set) {
            std::fprintf(stderr, "%s\n%s\n", set.error().reason.c_str(), std::string(USAGE).c_str());
            return 2;
        }
    }
    auto received = received_picture(options);
    if (!received) {
        std::fprintf(stderr, "%s\n", received.error().c_str());
        return 1;
    }
    request.received_picture = std::move(*received);
    request.received_at = base::now_in_system_zone();
    request.transmit_mode = options.mode;

    // What the compose thread sets up when it starts, before any request.
    app::ComposeWorkerState state;
    const auto first_start = std::chrono::steady_clock::now();
    // The CPU reading starts last and ends first, so its span lies inside the elapsed one and does
    // not include the wall clock calls around it.
    const double first_cpu_start = bench::process_cpu_seconds();
    app::ComposeResult first = app::compose_frame(request, state);
    const double first_cpu_ms = cpu_milliseconds_since(first_cpu_start);
    const double first_ms = milliseconds_since(first_start);
    if (!first.outcome) {
        std::fprintf(stderr, "%s\n", first.outcome.error().c_str());
        return 1;
    }
    std::vector<double> repeats;
    std::vector<double> repeats_cpu;
    for (std::size_t i = 0; i < options.repeat; ++i) {
        ++request.generation;
        // Counting goes on from the first number: repeat 0 gets 002 and the last of 20 gets 021.
        // This replaces a number given with --var as well.
        request.report_number = fmt::format("{:03}", i + 2);
        const auto start = std::chrono::steady_clock::now();
        const double cpu_start = bench::process_cpu_seconds();
        const app::ComposeResult again = app::compose_frame(request, state);
        // Both times are taken before the outcome is checked, which keeps the check out of the
        // measurement.
        repeats_cpu.push_back(cpu_milliseconds_since(cpu_start));
        repeats.push_back(milliseconds_since(start));
        if (!again.outcome) {
            std::fprintf(stderr, "%s\n", again.outcome.error().c_str());
            return 1;
        }
    }
    const double repeat_ms = median(repeats);
    const double repeat_cpu_ms = median(repeats_cpu);
    // The first star unwraps the expected, the second the picture it points to. The saved image is
    // the first composition, not one of the repeats.
    const sstv::RgbPicture& frame = **first.outcome;
    if (auto written = write_png(options.output, frame); !written) {
        std::fprintf(stderr, "%s\n", written.error().c_str());
        return 1;
    }
    // Doubled braces print as single ones. The timestamp and radio flags come from the first
    // result.
    fmt::print(
        "{{\"mode\": {}, \"width\": {}, \"height\": {}, \"first_ms\": {:.3f}, \"repeat_ms\": {:.3f}, "
        "\"first_cpu_ms\": {:.3f}, \"repeat_cpu_ms\": {:.3f}, \"uses_timestamp\": {}, \"uses_radio\": {}}}\n",
        json_string(sstv::mode_spec(options.mode).name), frame.width, frame.height, first_ms, repeat_ms,
        first_cpu_ms, repeat_cpu_ms, first.uses_timestamp, first.uses_radio);
    return 0;
}

}  // namespace

// Bad usage ends with status 2 and goes to standard error, which leaves standard output to the
// JSON line.
int main(int argc, char** argv) {
    const auto options = parse_options(argc, argv);
    if (!options) {
        if (!options.error().reason.empty()) {
            std::fprintf(stderr, "%s\n", options.error().reason.c_str());
        }
        std::fprintf(stderr, "%s\n", std::string(USAGE).c_str());
        return 2;
    }
    return run(*options);
}
