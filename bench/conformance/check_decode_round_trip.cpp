// The WAV tools against each other: the reference scene sent by encode_wav in one mode (with the
// FSK ID JA1ABC and the extension 007) and received by decode_wav must come back as one picture
// of that mode with every row, the call sign and the extension, and at least the mode's PSNR.
//
//   check_decode_round_trip --encoder PATH --decoder PATH --mode NAME --work-dir DIR
#include <fmt/core.h>
#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

#include <array>
#include <cstdio>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "audio/testing/pulse_test_server.hpp"
#include "sstv/image/mode.hpp"
#include "sstv_rx/session/testing/reception_record.hpp"
#include "sstv_rx/session/testing/reference_scene.hpp"

namespace {

using namespace tessaron;
using sstv::SstvMode;

// A mode that check accepts, paired with the lowest PSNR it may come back with. A mode without an
// entry is refused before either tool runs.
struct Threshold {
    SstvMode mode;
    double min_psnr_db;
};

// RGB PSNR over the whole picture, the first rows and the edge columns included: 30 dB for every
// mode.
constexpr std::array<Threshold, 14> THRESHOLDS{{
    {SstvMode::Robot36, 30.0},
    {SstvMode::Robot72, 30.0},
    {SstvMode::Scottie1, 30.0},
    {SstvMode::Scottie2, 30.0},
    {SstvMode::ScottieDx, 30.0},
    {SstvMode::Martin1, 30.0},
    {SstvMode::Martin2, 30.0},
    {SstvMode::Pd50, 30.0},
    {SstvMode::Pd90, 30.0},
    {SstvMode::Pd120, 30.0},
    {SstvMode::Pd160, 30.0},
    {SstvMode::Pd180, 30.0},
    {SstvMode::Pd240, 30.0},
    {SstvMode::Pd290, 30.0},
}};

// An empty field means the option was not given; parse_options relies on this to find what is
// missing.
struct Options {
    std::string encoder;
    std::string decoder;
    std::string mode_name;
    std::filesystem::path work_dir;
};

// Arguments are taken as name and value pairs, hence the step of two from argv[1]. Their order is
// free, and a repeated option keeps its last value.
[[nodiscard]] std::expected<Options, std::string> parse_options(int argc, char** argv) {
    Options options;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string_view argument = argv[i];
        if (argument == "--encoder") {
            options.encoder = argv[i + 1];
        } else if (argument == "--decoder") {
            options.decoder = argv[i + 1];
        } else if (argument == "--mode") {
            options.mode_name = argv[i + 1];
        } else if (argument == "--work-dir") {
            options.work_dir = argv[i + 1];
        } else {
            return std::unexpected(fmt::format("unknown option {}", argument));
        }
    }
    if (options.encoder.empty() || options.decoder.empty() || options.mode_name.empty() ||
        options.work_dir.empty()) {
        return std::unexpected(
            "usage: check_decode_round_trip --encoder PATH --decoder PATH --mode NAME "
            "--work-dir DIR");
    }
    return options;
}

// Flattens the scene to three bytes per pixel, in the order the picture stores them. Rows have no
// padding, so the stride is 3 * width: 960 bytes for a row of 320 pixels.
[[nodiscard]] std::expected<void, std::string> write_scene(const std::filesystem::path& path,
                                                           const sstv::RgbPicture& scene) {
    std::vector<std::uint8_t> bytes;
    for (const sstv::Rgb& pixel : scene.pixels) {
        bytes.insert(bytes.end(), pixel.begin(), pixel.end());
    }
    const int width = static_cast<int>(scene.width);
    if (stbi_write_png(path.c_str(), width, static_cast<int>(scene.height), 3, bytes.data(), 3 * width) ==
        0) {
        return std::unexpected(fmt::format("cannot write {}", path.string()));
    }
    return {};
}

// Four channels are requested whatever the file holds, so the buffer is always width * height * 4
// bytes; the file's own count in channels is not used.
[[nodiscard]] std::expected<rx::RgbaImage, std::string> read_picture(const std::filesystem::path& path) {
    int width = 0;
    int height = 0;
    int channels = 0;
    // stb allocates the pixels, so they must go back through stbi_image_free; the pointer does
    // that on every return path.
    std::unique_ptr<unsigned char, void (*)(void*)> pixels(
        stbi_load(path.c_str(), &width, &height, &channels, 4), stbi_image_free);
    if (!pixels) {
        return std::unexpected(fmt::format("cannot read {}", path.string()));
    }
    rx::RgbaImage image;
    image.width = static_cast<std::uint32_t>(width);
    image.height = static_cast<std::uint32_t>(height);
    // Starting the product with a size_t keeps it from being computed in 32 bits. A 320 by 256
    // picture gives 327,680 bytes.
    image.pixels.assign(pixels.get(), pixels.get() + std::size_t{image.width} * image.height * 4);
    return image;
}

// Each search resumes one character after the last match began, so overlapping matches count too:
// "aa" is found twice in "aaa".
std::size_t occurrences(std::string_view text, std::string_view part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

// Runs the steps in order and stops at the first that fails. The files already written stay in the
// work directory, where they can be looked at.
[[nodiscard]] std::expected<void, std::string> check(const Options& options) {
    const std::optional<SstvMode> mode = sstv::find_mode_by_name(options.mode_name);
    // An unknown name leaves mode empty, so no entry matches, and it ends in the same error as a
    // known mode without a threshold. Past that error, mode holds a value and can be dereferenced.
    const auto threshold = std::find_if(THRESHOLDS.begin(), THRESHOLDS.end(),
                                        [&](const Threshold& entry) { return mode && entry.mode == *mode; });
    if (threshold == THRESHOLDS.end()) {
        return std::unexpected(fmt::format("{} is not a mode of the round trip", options.mode_name));
    }
    const std::string name(sstv::mode_spec(*mode).name);
    const std::string stem(sstv::mode_identifier(*mode));
    std::filesystem::create_directories(options.work_dir);
    const auto scene_path = options.work_dir / (stem + "-sent.png");
    const auto wav_path = options.work_dir / (stem + ".wav");
    const auto received_path = options.work_dir / (stem + "-received.png");
    // The same scene is written for the encoder and kept for the PSNR at the end, so both sides
    // start from identical pixels.
    const sstv::RgbPicture scene = rx::testing::reference_scene(*mode);
    if (auto written = write_scene(scene_path, scene); !written) {
        return written;
    }
    const auto encoded = audio::host::testing::run_command(
        {options.encoder, "--mode", name, "--fskid", "JA1ABC", "--extension", "007", scene_path, wav_path});
    if (encoded.status != 0) {
        return std::unexpected(fmt::format("encode_wav exited with {}", encoded.status));
    }
    const auto decoded = audio::host::testing::run_command({options.decoder, wav_path, received_path});
    // Printed before the status is looked at, so the decoder's output is shown even when it
    // failed.
    std::fputs(decoded.output.c_str(), stdout);
    // decode_wav exits with 2 when it received no picture, so that case ends here and not at the
    // JSON checks.
    if (decoded.status != 0) {
        return std::unexpected(fmt::format("decode_wav exited with {}", decoded.status));
    }
    const std::string_view json = decoded.output;
    // decode_wav writes one "mode" key per picture, so a single occurrence means a single picture.
    // These checks compare plain text: the key order and spacing must match what decode_wav
    // prints.
    if (occurrences(json, "\"mode\": ") != 1 ||
        !json.starts_with("{\"pictures\": [{\"mode\": \"" + name + "\"")) {
        return std::unexpected(fmt::format("expected one picture of {}", name));
    }
    const std::uint16_t lines = sstv::mode_spec(*mode).lines;
    // With 256 lines the text sought is "rows": 256, "total_rows": 256, so a picture cut short
    // fails on its first number.
    if (occurrences(json, fmt::format("\"rows\": {}, \"total_rows\": {}", lines, lines)) != 1) {
        return std::unexpected(fmt::format("expected all {} rows decoded", lines));
    }
    // The closing brackets are part of the match, so a second call sign or extension fails as well
    // as a missing one.
    if (occurrences(json, "\"call_signs\": [\"JA1ABC\"], \"extensions\": [\"007\"]") != 1) {
        return std::unexpected("expected the call sign JA1ABC with the extension 007");
    }
    const auto received = read_picture(received_path);
    if (!received) {
        return std::unexpected(received.error());
    }
    const double psnr = rx::testing::rgba_psnr(scene, *received);
    fmt::print("{}: PSNR {:.2f} dB, at least {:.1f} dB wanted\n", name, psnr, threshold->min_psnr_db);
    // The unrounded value is compared: exactly 30.0 passes, while 29.996 fails although it prints
    // as 30.00.
    if (psnr < threshold->min_psnr_db) {
        return std::unexpected(
            fmt::format("PSNR {:.2f} dB is below {:.1f} dB", psnr, threshold->min_psnr_db));
    }
    return {};
}

}  // namespace

// Bad options and a failed check both exit with 1 and a message on stderr; the decoder's output
// and the PSNR line go to stdout.
int main(int argc, char** argv) {
    const auto options = parse_options(argc, argv);
    if (!options) {
        std::fprintf(stderr, "check_decode_round_trip: %s\n", options.error().c_str());
        return 1;
    }
    if (const auto checked = check(*options); !checked) {
        std::fprintf(stderr, "check_decode_round_trip: %s\n", checked.error().c_str());
        return 1;
    }
    return 0;
}
