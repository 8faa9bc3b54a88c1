// decode_wav: what the program would receive from a recording. It runs the real receive session
// over a WAV file's samples as capture blocks, its clock on audio time, followed by silence for as
// long as the session still needs it to end a picture; writes each received picture as PNG and prints one
// JSON line.
//
//   decode_wav [--mode NAME|vis|auto] [--slant on|off] [--vis-restart] [--vis-strict] IN.wav OUT.png
//
// The first picture goes to OUT.png, a second one to OUT-2.png, and so on. Exit 0 with pictures,
// 2 without, 1 on bad input (the error text on stderr).
#include <fmt/core.h>
#include <sndfile.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <expected>
#include <fstream>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/saturating.hpp"
#include "cpu_time.hpp"
#include "json_text.hpp"
#include "sstv/image/mode.hpp"
#include "sstv_rx/front_end/sync/mode_selection.hpp"
#include "sstv_rx/session/audio_time_reception.hpp"
#include "sstv_rx/session/testing/reception_record.hpp"
#include "sstv_template/picture/image_codec.hpp"

namespace {

using namespace tessaron;

// After the last sample of the file: a picture cut off mid-way waits 20 s for the stall rule, a
// complete one up to 15 s for its slant refinement and then 4 s for an FSK ID.
constexpr double TAIL_SECONDS = 25.0;
// The highest rate a sound card offers; a header above it is refused.
constexpr std::uint32_t MAX_RATE = 384'000;

struct Options {
    rx::ReceiveSettings receive{.mode = rx::ModeSelection::automatic(), .slant = true};
    std::string input;
    std::string output;
};

constexpr std::string_view USAGE =
    "usage: decode_wav [--mode NAME|vis|auto] [--slant on|off] [--vis-restart] [--vis-strict] IN.wav OUT.png";

[[nodiscard]] std::expected<rx::ModeSelection, std::string> mode_selection(std::string_view name) {
    if (name == "auto") {
        return rx::ModeSelection::automatic();
    }
    if (name == "vis") {
        return rx::ModeSelection::vis_only();
    }
    const auto mode = sstv::find_mode_by_name(name);
    if (!mode) {
        return std::unexpected(fmt::format("no mode is named {}", name));
    }
    return rx::ModeSelection::fixed(*mode);
}

[[nodiscard]] std::expected<Options, std::string> parse_options(int argc, char** argv) {
    Options options;
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--vis-restart") {
            options.receive.vis_restart = true;
        } else if (argument == "--vis-strict") {
            options.receive.vis_strict = true;
        } else if (argument == "--mode" || argument == "--slant") {
            if (i + 1 >= argc) {
                return std::unexpected(fmt::format("{} needs a value", argument));
            }
            const std::string_view value = argv[++i];
            if (argument == "--mode") {
                const auto selection = mode_selection(value);
                if (!selection) {
                    return std::unexpected(selection.error());
                }
                options.receive.mode = *selection;
            } else if (value == "on" || value == "off") {
                options.receive.slant = value == "on";
            } else {
                return std::unexpected(fmt::format("--slant needs on or off, not {}", value));
            }
        } else if (argument.starts_with("--")) {
            return std::unexpected(fmt::format("unknown option {}", argument));
        } else {
            positional.emplace_back(argument);
        }
    }
    if (positional.size() != 2) {
        return std::unexpected(std::string(USAGE));
    }
    options.input = positional[0];
    options.output = positional[1];
    return options;
}

// Any format libsndfile reads, as floats in [-1, 1]; of several channels the first, as capture
// keeps it. Read block by block as reception takes it: a long recording never sits whole in memory.
class Recording {
  public:
    [[nodiscard]] static std::expected<Recording, std::string> open(const std::string& path) {
        SF_INFO info{};
        SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
        if (file == nullptr) {
            return std::unexpected(fmt::format("cannot read {}: {}", path, sf_strerror(nullptr)));
        }
        Recording recording(file, path, info.channels);
        // The header is outside input: a rate no sound card gives would size the tail and the
        // session's buffers from nonsense (2 GHz exhausts memory, 0 divides by zero).
        if (info.samplerate <= 0 || static_cast<std::uint32_t>(info.samplerate) > MAX_RATE) {
            return std::unexpected(fmt::format("cannot read {}: sample rate {} Hz is outside 1 to {} Hz",
                                               path, info.samplerate, MAX_RATE));
        }
        recording.m_rate = static_cast<std::uint32_t>(info.samplerate);
        return recording;
    }

    std::uint32_t rate() const { return m_rate; }
    std::size_t samples_read() const { return m_read; }

    // Mono frames are read straight into place; of several channels the first is picked out.
    std::size_t read(std::span<float> into) {
        const bool mono = m_frames.empty();
        const std::size_t want = mono ? into.size() : std::min(into.size(), m_frames.size() / m_channels);
        const sf_count_t got =
            sf_readf_float(m_file.get(), mono ? into.data() : m_frames.data(), static_cast<sf_count_t>(want));
        const std::size_t count = got > 0 ? static_cast<std::size_t>(got) : 0;
        for (std::size_t frame = 0; !mono && frame < count; ++frame) {
            into[frame] = m_frames[frame * m_channels];
        }
        m_read += count;
        return count;
    }

    // Whether reading stopped at the end of the file or on an error.
    [[nodiscard]] std::expected<void, std::string> status() const {
        const int error = sf_error(m_file.get());
        if (error != SF_ERR_NO_ERROR) {
            return std::unexpected(fmt::format("cannot read {}: {}", m_path, sf_error_number(error)));
        }
        return {};
    }

  private:
    struct Close {
        void operator()(SNDFILE* file) const { sf_close(file); }
    };

    Recording(SNDFILE* file, std::string path, int channels)
        : m_file(file),
          m_path(std::move(path)),
          m_channels(static_cast<std::size_t>(std::max(channels, 1))),
          m_frames(m_channels > 1 ? audio::CAPTURE_BLOCK_SAMPLES * m_channels : 0) {}

    std::unique_ptr<SNDFILE, Close> m_file;
    std::string m_path;
    std::size_t m_channels;
    std::vector<float> m_frames;
    std::uint32_t m_rate = 0;
    std::size_t m_read = 0;
};

// OUT.png for the first picture, OUT-2.png for the second: the number goes before the extension.
std::string picture_path(const std::string& output, std::size_t index) {
    if (index == 0) {
        return output;
    }
    const std::size_t slash = output.find_last_of('/');
    const std::size_t dot = output.find_last_of('.');
    const bool has_extension = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
    const std::size_t cut = has_extension ? dot : output.size();
    return fmt::format("{}-{}{}", output.substr(0, cut), index + 1, output.substr(cut));
}

// Written as the composition's PNGs are, with one cheap filter and the fastest compression: the
// default compression took more time than a Martin 1 picture's decoding.
[[nodiscard]] std::expected<void, std::string> write_png(const std::string& path,
                                                         const rx::RgbaImage& image) {
    const auto png = tmpl::encode_png(image.width, image.height, 4, image.pixels);
    if (!png) {
        return std::unexpected(fmt::format("cannot write {}: {}", path, png.error().message));
    }
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(png->data()), static_cast<std::streamsize>(png->size()));
    if (!file) {
        return std::unexpected(fmt::format("cannot write {}", path));
    }
    return {};
}

// The texts come off the air: non-ASCII bytes are escaped too, so the line stays valid whatever
// was decoded.
std::string json_string(std::string_view text) {
    return bench::json_string(text, bench::NonAscii::Escape);
}

std::string json_strings(const std::vector<std::string>& texts) {
    std::string out = "[";
    for (std::size_t i = 0; i < texts.size(); ++i) {
        out += (i == 0 ? "" : ", ") + json_string(texts[i]);
    }
    return out + "]";
}

// The exit code, having printed the JSON line, or the error of bad input.
[[nodiscard]] std::expected<int, std::string> run(int argc, char** argv) {
    const auto options = parse_options(argc, argv);
    if (!options) {
        return std::unexpected(options.error());
    }
    auto recording = Recording::open(options->input);
    if (!recording) {
        return std::unexpected(recording.error());
    }
    const std::uint32_t rate = recording->rate();
    const rx::AudioTimeSettings settings{
        .rate = rate,
        .receive = options->receive,
        .log = [](std::string_view line) { fmt::print(stderr, "{}\n", line); },
        .live_rasters = rx::LiveRasters::Omitted,
        .tail_samples = base::saturating_truncate<std::size_t>(TAIL_SECONDS * rate),
    };
    const rx::testing::ReceptionRecord record = rx::testing::record_reception(
        [&recording](std::span<float> into) { return recording->read(into); }, settings);
    if (auto read = recording->status(); !read) {
        return std::unexpected(read.error());
    }
    const double audio_seconds = static_cast<double>(recording->samples_read()) / rate;
    // A session that could not be built (a rate too low) took no audio and said why.
    if (record.fed.count() == 0) {
        return std::unexpected(record.errors.empty() ? std::string("reception did not start")
                                                     : record.errors.front());
    }
    for (const std::string& error : record.errors) {
        std::fprintf(stderr, "decode_wav: reception reported: %s\n", error.c_str());
    }
    const std::vector<rx::testing::TalliedPicture> pictures = record.tally.pictures();
    std::string entries;
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        const rx::testing::TalliedPicture& picture = pictures[i];
        const std::string path = picture_path(options->output, i);
        if (auto written = write_png(path, picture.picture.picture); !written) {
            return std::unexpected(written.error());
        }
        entries += fmt::format(
            "{}{{\"mode\": {}, \"rows\": {}, \"total_rows\": {}, \"call_signs\": {}, \"extensions\": {}, "
            "\"file\": {}}}",
            i == 0 ? "" : ", ", json_string(sstv::mode_spec(picture.picture.mode).name), picture.rows,
            picture.total_rows, json_strings(picture.picture.fsk_ids), json_strings(picture.extensions),
            json_string(path));
    }
    fmt::print("{{\"pictures\": [{}], \"audio_seconds\": {:.6f}, \"cpu_seconds\": {:.6f}}}\n", entries,
               audio_seconds, bench::process_cpu_seconds());
    return pictures.empty() ? 2 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    const auto result = run(argc, argv);
    if (!result) {
        std::fprintf(stderr, "decode_wav: %s\n", result.error().c_str());
        return 1;
    }
    return *result;
}
