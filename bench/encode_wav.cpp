// encode_wav: what the program would put on air for one picture, as a WAV file. It runs the real
// picture worker into a playback ring drained by a stand-in for the sound layer's callback, and
// writes every sample played. Prints one JSON line with the figures of the run.
//
//   encode_wav --mode NAME [--rate HZ] [--gain G] [--fskid CALL] [--extension TEXT] [--float]
//              PICTURE OUT.wav
#include <fmt/core.h>
#include <sndfile.h>
#include <stb/stb_image.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <expected>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "audio/playback.hpp"
#include "audio/sample_ring.hpp"
#include "base/large_buffer.hpp"
#include "cpu_time.hpp"
#include "number_option.hpp"
#include "sstv/image/mode.hpp"
#include "sstv/image/picture.hpp"
#include "sstv/tx/budget.hpp"
#include "sstv_fskid/encoder.hpp"
#include "sstv_fskid/error.hpp"
#include "worker/transmit/transmit_spawn.hpp"

namespace {

using namespace tessaron;
using bench::parse_number;
using bench::process_cpu_seconds;

// Limit on the decoded size, not the file size: at 3 bytes a pixel it admits up to 178,956,970
// pixels. load_picture tests it against the header's dimensions before it decodes anything.
constexpr std::uint64_t MAX_PICTURE_BYTES = 512ull << 20;
constexpr const char* USAGE =
    "usage: encode_wav --mode NAME [--rate HZ] [--gain G] [--fskid CALL] [--extension TEXT] [--float] "
    "PICTURE OUT.wav";

// An empty mode_name means --mode was not given, which parse_options refuses. The two optionals
// keep "not given" apart from "given but empty", so an empty --fskid still reaches its parser.
struct Options {
    std::string mode_name;
    std::uint32_t rate = 48'000;
    float gain = 1.0f;
    std::optional<std::string> fskid;
    std::optional<std::string> extension;
    bool float_samples = false;
    std::string picture;
    std::string output;
};

// One pass over the arguments: options and the two file names may come in any order, and an option
// given twice keeps its last value. The first bad argument ends the parse with its message.
[[nodiscard]] std::expected<Options, std::string> parse_options(int argc, char** argv) {
    Options options;
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        // Steps the loop's own `i` past the value, so it may be called just once for an option.
        // The next argument is taken whatever it looks like: `--mode --float` makes "--float" the
        // mode name.
        const auto value = [&]() -> std::expected<std::string, std::string> {
            if (i + 1 >= argc) {
                return std::unexpected(fmt::format("{} needs a value", argument));
            }
            return std::string(argv[++i]);
        };
        if (argument == "--float") {
            options.float_samples = true;
            continue;
        }
        if (argument == "--mode" || argument == "--rate" || argument == "--gain" || argument == "--fskid" ||
            argument == "--extension") {
            auto text = value();
            if (!text) {
                return std::unexpected(text.error());
            }
            if (argument == "--mode") {
                options.mode_name = *text;
            } else if (argument == "--rate") {
                const auto rate =
                    parse_number<std::uint32_t>(*text, bench::MIN_SAMPLE_RATE, bench::MAX_SAMPLE_RATE);
                if (!rate) {
                    return std::unexpected(
                        fmt::format("--rate needs a whole number of Hz from {} to {}, not {}",
                                    bench::MIN_SAMPLE_RATE, bench::MAX_SAMPLE_RATE, *text));
                }
                options.rate = *rate;
            } else if (argument == "--gain") {
                // The program's gain is the volume squared, 0 to 1.
                const auto gain = parse_number<float>(*text, 0.0f, 1.0f);
                if (!gain) {
                    return std::unexpected(fmt::format("--gain needs a number from 0 to 1, not {}", *text));
                }
                options.gain = *gain;
            } else if (argument == "--fskid") {
                options.fskid = *text;
            } else {
                options.extension = *text;
            }
            continue;
        }
        // Only a double dash marks an option here; a name such as "-a.png" goes on to the
        // positional arguments.
        if (argument.starts_with("--")) {
            return std::unexpected(fmt::format("unknown option {}", argument));
        }
        positional.emplace_back(argument);
    }
    // Refuses too many file names as well as too few, and `--mode ""` counts as no mode.
    if (options.mode_name.empty() || positional.size() != 2) {
        return std::unexpected("--mode, a picture and an output file are needed");
    }
    // Checked after the loop, so --extension may stand before --fskid on the command line.
    if (options.extension && !options.fskid) {
        return std::unexpected("--extension needs --fskid");
    }
    options.picture = positional[0];
    options.output = positional[1];
    return options;
}

// Two layers of result: the outer error is a bad call or extension, while an empty inner optional
// is the valid answer that no ID is to be sent.
[[nodiscard]] std::expected<std::optional<app::FskIdChoice>, std::string> fskid_choice(
    const Options& options) {
    if (!options.fskid) {
        return std::nullopt;
    }
    const auto call = fskid::FskIdValue::parse(*options.fskid);
    if (!call) {
        return std::unexpected(fskid::to_string(call.error()));
    }
    std::optional<fskid::FskIdExtension> extension;
    if (options.extension) {
        extension = fskid::FskIdExtension::from_text(*options.extension);
        // An empty result here means the text was refused. It must not fall through, because
        // FskIdChoice would then read it as "no extension asked for".
        if (!extension) {
            return std::unexpected("the extension must be at most 9 ASCII bytes");
        }
    }
    return app::FskIdChoice{*call, extension};
}

// PNG, JPEG or BMP by signature, decoded to 8-bit RGB.
[[nodiscard]] std::expected<sstv::RgbPicture, std::string> load_picture(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(file)),
                                     std::istreambuf_iterator<char>());
    // The iterators read the stream buffer directly and leave the stream's flags alone, so this
    // catches a file that did not open: failbit set, eofbit clear. An empty file passes here and
    // is refused by the signature test.
    if (!file.good() && !file.eof()) {
        return std::unexpected(fmt::format("cannot read {}", path));
    }
    // The magic is compared as unsigned char because plain char may be signed: byte 0x89 would
    // then be -119 on one side and 137 on the other. The size test comes first so that a file
    // shorter than the magic is not read past its end.
    const auto starts_with = [&](std::string_view magic) {
        return bytes.size() >= magic.size() &&
               std::equal(magic.begin(), magic.end(), bytes.begin(),
                          [](char m, unsigned char b) { return static_cast<unsigned char>(m) == b; });
    };
    if (!starts_with("\x89PNG") && !starts_with("\xFF\xD8\xFF") && !starts_with("BM")) {
        return std::unexpected(fmt::format("{} is not a PNG, JPEG or BMP picture", path));
    }
    // stb takes the length as an int, so the size is capped before the cast to keep it from
    // turning negative.
    const int length = static_cast<int>(std::min<std::size_t>(bytes.size(), INT32_MAX));
    int width = 0;
    int height = 0;
    int channels = 0;
    // Reads only the header, so that an oversized picture is refused before its pixels are
    // allocated. The product is taken in 64 bits because it can overflow an int. For example,
    // 20,000 × 10,000 × 3 is 600,000,000 bytes, above the limit of 536,870,912.
    if (stbi_info_from_memory(bytes.data(), length, &width, &height, &channels) == 0 ||
        static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) * 3 > MAX_PICTURE_BYTES) {
        return std::unexpected(fmt::format("{} cannot be decoded", path));
    }
    // The final 3 makes stb deliver three bytes a pixel whatever the file holds; `channels`
    // receives the file's own count and is not used further. The pointer's deleter releases stb's
    // buffer on each way out.
    std::unique_ptr<unsigned char, void (*)(void*)> pixels(
        stbi_load_from_memory(bytes.data(), length, &width, &height, &channels, 3), stbi_image_free);
    if (!pixels) {
        return std::unexpected(fmt::format("{} cannot be decoded: {}", path, stbi_failure_reason()));
    }
    sstv::RgbPicture picture =
        sstv::RgbPicture::black(static_cast<std::size_t>(width), static_cast<std::size_t>(height));
    // stb packs the rows without padding, so one running index covers the whole picture: pixel 10
    // takes bytes 30, 31 and 32.
    for (std::size_t i = 0; i < picture.pixels.size(); ++i) {
        picture.pixels[i] = {pixels.get()[3 * i], pixels.get()[3 * i + 1], pixels.get()[3 * i + 2]};
    }
    return picture;
}

// The samples of the whole transmission, as the picture worker counts them.
std::uint64_t transmission_samples(sstv::SstvMode mode, const std::optional<app::FskIdChoice>& fskid,
                                   std::uint32_t rate) {
    // Stays empty when no ID is sent, and the budget then counts the transmission without one. The
    // total only sizes the reservation in transmit; the recording's length comes from what the
    // ring delivers.
    std::optional<fskid::FskIdFrame> frame;
    if (fskid) {
        frame = fskid::encode_fskid_frame(fskid->call, fskid->extension);
    }
    return sstv::sample_budget(sstv::transmit_budget(mode, frame), rate).total_samples;
}

// Runs the picture worker and plays the ring as the sound layer would, into `played`.
[[nodiscard]] std::expected<void, std::string> transmit(const Options& options, sstv::SstvMode mode,
                                                        sstv::TransmitFrame frame,
                                                        std::optional<app::FskIdChoice> fskid,
                                                        base::LargeBuffer<float>& played) {
    // Room for all of it at once: growing by copies would cost more than the transmission itself.
    played.reserve(transmission_samples(mode, fskid, options.rate));
    // The writer half moves into the job below and the reader half stays here, so each side of the
    // ring has one user.
    audio::SampleRingSides ring = audio::new_sample_ring();
    auto state = std::make_shared<audio::PlaybackState>();
    // Set before the worker exists, so the worker cannot find playback inactive when it starts.
    state->active.store(true);
    auto status = std::make_shared<app::TransmitStatusSlot>();
    // The status slot and playback state are shared, since this function reads them while the
    // worker runs. The stop flag and the gain are handed over with no pointer kept here, so from
    // this side the transmission runs to its own end at a fixed gain.
    auto started = app::spawn_picture_worker(app::TransmitJob{
        .status = status,
        .stop = std::make_shared<std::atomic<bool>>(false),
        .writer = audio::PlaybackWriter(std::move(ring.writer), state, options.rate),
        .frame = std::move(frame),
        .gain = std::make_shared<base::AtomicFloat>(options.gain),
        .mode = mode,
        .fskid = std::move(fskid),
    });
    if (!started) {
        return std::unexpected(app::to_string(started.error()));
    }
    // Like the sound layer's callback, but asking only for what is queued, so that no underrun
    // puts silence into the recording, and straight into the recording.
    constexpr std::size_t CALLBACK_SAMPLES = 4096;
    while (true) {
        // Must be read before the queue length. In the other order the worker could queue its last
        // samples and close between the two reads; the loop would see an empty queue and a closed
        // writer, and drop those samples.
        const bool writer_closed = state->writer_closed.load();
        const std::size_t count = std::min(CALLBACK_SAMPLES, ring.reader.queued());
        if (count == 0) {
            if (writer_closed) {
                break;
            }
            // The ring is empty but more may come. Sleeping instead of spinning matters because
            // this thread runs within the span whose CPU time is reported.
            std::this_thread::sleep_for(std::chrono::microseconds(500));
            continue;
        }
        const std::size_t held = played.size();
        // Adds room for just this batch and hands only that part to the callback code: with 10,000
        // samples held and 4,096 queued, the size becomes 14,096 and filling starts at index
        // 10,000.
        played.resize(held + count);
        audio::fill_playback_buffer(std::span(played).subspan(held, count), 1, ring.reader, *state);
    }
    // The worker must have ended before the status is read, or a failure it reports late would be
    // missed.
    started->join();
    const app::TransmitStatus result =
        status->lock_ignoring_poison([](const app::TransmitStatus& s) { return s; });
    if (result.failure) {
        return std::unexpected(app::to_string(*result.failure));
    }
    return {};
}

[[nodiscard]] std::expected<void, std::string> write_wav(const Options& options,
                                                         const base::LargeBuffer<float>& samples) {
    SF_INFO info{};
    info.samplerate = static_cast<int>(options.rate);
    info.channels = 1;
    info.format = SF_FORMAT_WAV | (options.float_samples ? SF_FORMAT_FLOAT : SF_FORMAT_PCM_16);
    SNDFILE* file = sf_open(options.output.c_str(), SFM_WRITE, &info);
    if (file == nullptr) {
        // There is no handle to ask after a failed open, so the null argument fetches the
        // library's error for the last open.
        return std::unexpected(fmt::format("cannot write {}: {}", options.output, sf_strerror(nullptr)));
    }
    // Makes the conversion to 16-bit integers hold samples beyond full scale at the limit instead
    // of letting them wrap to the opposite sign.
    sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    const sf_count_t count = static_cast<sf_count_t>(samples.size());
    const sf_count_t written = sf_write_float(file, samples.data(), count);
    // Closed before the count is compared, so the handle is released on the failing path too.
    sf_close(file);
    if (written != count) {
        return std::unexpected(fmt::format("cannot write {}", options.output));
    }
    return {};
}

// Checks mode, ID and picture before starting the worker, so a wrong argument costs no
// transmission.
[[nodiscard]] std::expected<void, std::string> run(const Options& options) {
    const auto mode = sstv::find_mode_by_name(options.mode_name);
    if (!mode) {
        return std::unexpected(fmt::format("no mode is named {}", options.mode_name));
    }
    auto fskid = fskid_choice(options);
    if (!fskid) {
        return std::unexpected(fskid.error());
    }
    auto picture = load_picture(options.picture);
    if (!picture) {
        return std::unexpected(picture.error());
    }
    base::LargeBuffer<float> played;
    // The measured span covers transmit alone, with both the worker and the draining loop in it.
    // Loading the picture and writing the WAV stay outside.
    const double cpu_start = process_cpu_seconds();
    const auto sent = transmit(options, *mode, std::make_shared<const sstv::RgbPicture>(std::move(*picture)),
                               std::move(*fskid), played);
    const double cpu_seconds = process_cpu_seconds() - cpu_start;
    if (!sent) {
        return std::unexpected(sent.error());
    }
    if (auto written = write_wav(options, played); !written) {
        return written;
    }
    // Printed only once the WAV is written, so a failed run leaves standard output empty. Doubled
    // braces are fmt's literal ones. The audio length is samples over rate: 4,800,000 samples at
    // 48,000 Hz give 100.000000.
    fmt::print(
        "{{\"mode\": \"{}\", \"rate\": {}, \"samples\": {}, \"audio_seconds\": {:.6f}, \"cpu_seconds\": "
        "{:.6f}}}\n",
        sstv::mode_spec(*mode).name, options.rate, played.size(),
        static_cast<double>(played.size()) / options.rate, cpu_seconds);
    return {};
}

}  // namespace

// Exit 2 with the usage text for a bad command line, 1 for a run that failed, 0 for success.
int main(int argc, char** argv) {
    const auto options = parse_options(argc, argv);
    if (!options) {
        std::fprintf(stderr, "encode_wav: %s\n%s\n", options.error().c_str(), USAGE);
        return 2;
    }
    if (const auto result = run(*options); !result) {
        std::fprintf(stderr, "encode_wav: %s\n", result.error().c_str());
        return 1;
    }
    return 0;
}
