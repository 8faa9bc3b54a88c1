/*
 * Checks the ALSA host without sound hardware: a private configuration defines PCMs on the file
 * and null plugins, so captured data comes from a file the test writes and played data lands in a
 * file it reads back. The fixture creates the input file and the configuration before the host.
 * Its two templates run one sample format through the capture or playback path and compare the
 * result with the SampleTraits conversions. The sound libraries' messages are collected in one
 * global list behind a mutex, since the routed function receives the line and no context.
 */
#include "audio/host/alsa/alsa_host.hpp"

#include "audio/capture.hpp"
#include "audio/default_host.hpp"
#include "audio/device_list.hpp"
#include "audio/host/alsa/alsa_device.hpp"
#include "audio/host/sound_library_messages.hpp"
#include "audio/playback.hpp"
#include "audio/testing/alsa_test_config.hpp"
#include "audio/testing/stream_test_support.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace tessaron::audio::host {
namespace {

using testing::eventually;

constexpr std::uint32_t TEST_RATE = 8'000;
// Two channels let the capture checks tell channel 0 from its neighbour.
constexpr std::uint16_t TEST_CHANNELS = 2;

// Guards `routed_lines` wherever it is recorded to, cleared, searched or joined.
std::mutex routed_mutex;
std::vector<std::string> routed_lines;

void record_routed_line(std::string_view line) {
    std::lock_guard guard(routed_mutex);
    routed_lines.emplace_back(line);
}

// The sound libraries' messages, routed to the test for a scope as start-up routes them to the log.
class RoutedMessages {
  public:
    // Clearing first makes the counts cover this object's scope alone. Keep one such object alive
    // at a time: a second would wipe the first one's lines, and its destructor would end the
    // routing for both.
    RoutedMessages() {
        std::lock_guard guard(routed_mutex);
        routed_lines.clear();
        route_sound_library_messages(&record_routed_line);
    }
    // A copy's destructor would end the routing while the original still relied on it.
    RoutedMessages(const RoutedMessages&) = delete;
    RoutedMessages& operator=(const RoutedMessages&) = delete;
    ~RoutedMessages() { route_sound_library_messages(nullptr); }

    // How many lines so far start with `prefix` and hold `text`.
    std::size_t count(std::string_view prefix, std::string_view text) const {
        std::lock_guard guard(routed_mutex);
        return static_cast<std::size_t>(
            std::count_if(routed_lines.begin(), routed_lines.end(), [&](const std::string& line) {
                return line.starts_with(prefix) && line.find(text) != std::string::npos;
            }));
    }

    // Joins the lines for failure messages, so a wrong count shows what was really logged.
    std::string all() const {
        std::lock_guard guard(routed_mutex);
        std::string text;
        for (const std::string& line : routed_lines) {
            text += line + "\n";
        }
        return text;
    }
};

class AlsaHostFilePcms : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(alsa.folder().empty());
        // The capture PCM opens only while its input file exists.
        std::ofstream(infile(), std::ios::binary).flush();
        // The configuration names files inside the private folder, so the folder is checked first,
        // and the host is created only once the configuration is written.
        alsa.write_config(config());
        auto created = AlsaHost::create(pulse_server_answers);
        ASSERT_TRUE(created) << to_string(created.error());
        host = std::move(*created);
    }

    // Each PCM stands for one case. The capture PCM's description has a line break, of which the
    // listing keeps the first line. The nameless one is hinted but has no description. The Latin-1
    // one holds the byte 0xE9, which is not valid UTF-8 there and is listed as U+FFFD. The broken
    // one can be parsed but not opened, because its slave does not exist.
    std::string config() const {
        return "pcm.tessaron_capture {\n"
               "  type file\n  slave.pcm \"null\"\n  file \"/dev/null\"\n"
               "  infile \"" +
               infile().string() +
               "\"\n  format \"raw\"\n"
               "  hint { show on description \"Tessaron Capture\r\nfrom a file\" }\n}\n"
               "pcm.tessaron_playback {\n"
               "  type file\n  slave.pcm \"null\"\n  file \"" +
               outfile().string() +
               "\"\n  format \"raw\"\n"
               "  hint.description \"Tessaron Playback\"\n}\n"
               "pcm.tessaron_nameless {\n  type null\n  hint.show on\n}\n"
               "pcm.tessaron_latin1 {\n  type null\n  hint.description \"Caf\xe9 Radio\"\n}\n"
               "pcm.tessaron_broken {\n"
               "  type file\n  slave.pcm \"tessaron_no_such_pcm\"\n  file \"/dev/null\"\n"
               "  hint.description \"Tessaron Broken\"\n}\n";
    }

    std::filesystem::path infile() const { return alsa.folder() / "capture.raw"; }
    std::filesystem::path outfile() const { return alsa.folder() / "playback.raw"; }

    // Uses EXPECT because gtest's ASSERT macros cannot be used in a function that returns a value.
    // A missing PCM is recorded as a failure and returned as null, and callers dereference the
    // result at once, so pass only names that `config` defines as openable.
    std::unique_ptr<Device> device(const std::string& pcm) const {
        auto found = host->find_device(DeviceId{HostKind::Alsa, pcm});
        EXPECT_TRUE(found) << pcm;
        return found;
    }

    // Captures `channel0` (with `other` on the second channel) from the file PCM in the format of T
    // and expects the capture path to hand on exactly its conversions.
    template <class T>
    void expect_capture_reproduces(const std::vector<T>& channel0, T other) {
        // Adds the format's number to any failure below, as one test calls this for several types.
        SCOPED_TRACE(static_cast<int>(SampleFormatOf<T>::value));
        std::vector<T> frames;
        for (T value : channel0) {
            // Interleaves the two channels: 0, 1, -1 with 7,777 becomes 0, 7777, 1, 7777, -1,
            // 7777. A reader that mixed up the channels would hand on the second value.
            frames.insert(frames.end(), {value, other});
        }
        // The temporary stream truncates the file and closes it at the end of the statement, so
        // the data is complete before the PCM opens it.
        std::ofstream(infile(), std::ios::binary)
            .write(reinterpret_cast<const char*>(frames.data()),
                   static_cast<std::streamsize>(frames.size() * sizeof(T)));

        const SampleFormat format = SampleFormatOf<T>::value;
        // The writer half moves into the callback and the reader half stays here, so this thread
        // plays the receive thread's part.
        CapturePath path = new_capture_path(TEST_CHANNELS);
        auto stream = device("tessaron_capture")
                          ->build_input_stream({TEST_CHANNELS, TEST_RATE, std::nullopt, format},
                                               std::move(*capture_callback(format, std::move(path.writer))),
                                               [](StreamFault) {});
        ASSERT_TRUE(stream) << to_string(stream.error());
        ASSERT_TRUE((*stream)->play());
        std::vector<float> captured;
        std::array<float, CAPTURE_BLOCK_SAMPLES> block{};
        ASSERT_TRUE(eventually([&] {
            // One read may return fewer samples than wanted, or none, so blocks are appended until
            // enough have come. More than enough may arrive; the comparison stops at the length of
            // `channel0`.
            const CaptureBlock read = read_capture_block(path.reader, block);
            captured.insert(captured.end(), block.begin(),
                            block.begin() + static_cast<std::ptrdiff_t>(read.count));
            return captured.size() >= channel0.size();
        }));
        // Ends the stream before the next format's call rewrites the input file.
        stream->reset();
        for (std::size_t k = 0; k < channel0.size(); ++k) {
            // Exact float equality is right here: both sides are the result of the same conversion
            // of the same value.
            EXPECT_EQ(captured[k], SampleTraits<T>::to_float(channel0[k])) << k;
        }
    }

    // Plays `samples` through the playback path into the file PCM in the format of T and expects
    // the file to hold exactly their conversions on both channels, then silence.
    template <class T>
    void expect_playback_writes(const std::vector<float>& samples) {
        SCOPED_TRACE(static_cast<int>(SampleFormatOf<T>::value));
        const SampleFormat format = SampleFormatOf<T>::value;
        auto [ring_writer, ring_reader] = new_sample_ring();
        // The ring is filled before the stream exists, so the callback finds all samples waiting
        // and no gap can fall between them.
        ASSERT_EQ(ring_writer.push(samples), samples.size());
        auto state = std::make_shared<PlaybackState>();
        // The test sets both flags itself: `active` before a callback can run, `closed` once all
        // samples count as played.
        state->active = true;
        auto stream = device("tessaron_playback")
                          ->build_output_stream(
                              {TEST_CHANNELS, TEST_RATE, std::nullopt, format},
                              std::move(*playback_callback(
                                  format, PlaybackFeed{std::move(ring_reader), state, TEST_CHANNELS})),
                              [](StreamFault) {});
        ASSERT_TRUE(stream) << to_string(stream.error());
        ASSERT_TRUE((*stream)->play());
        // `played` is compared with the number of mono samples, not with the doubled number of
        // values in the file.
        ASSERT_TRUE(eventually([&] { return state->played.load() >= samples.size(); }));
        state->closed = true;
        // The file is read only after the stream is gone, when nothing writes to it any more.
        stream->reset();

        std::ifstream file(outfile(), std::ios::binary);
        const std::vector<char> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
        // The division drops an incomplete last value, and copying the bytes avoids reading them
        // through a misaligned pointer of another type.
        std::vector<T> written(bytes.size() / sizeof(T));
        std::memcpy(written.data(), bytes.data(), written.size() * sizeof(T));
        // Guards the indexing below. Ten samples need at least 22 values: 20 for the samples on
        // two channels and one more frame, whose first value is checked for silence.
        ASSERT_GE(written.size(), (samples.size() + 1) * TEST_CHANNELS);
        for (std::size_t k = 0; k < samples.size(); ++k) {
            const T expected = SampleTraits<T>::from_float(samples[k]);
            // Sample k fills frame k, at 2k and 2k + 1; the factor 2 has to match TEST_CHANNELS.
            EXPECT_EQ(written[2 * k], expected) << k;
            EXPECT_EQ(written[2 * k + 1], expected) << k;
        }
        EXPECT_EQ(written[2 * samples.size()], SampleTraits<T>::SILENCE);
    }

    // Declared before `host`, so the host is destroyed first.
    testing::PrivateAlsa alsa;
    std::unique_ptr<AlsaHost> host;
};

// Compares the id alone, so a PCM is found whatever its description or clock flag.
bool lists(const std::vector<AudioDevice>& devices, const std::string& id) {
    return std::any_of(devices.begin(), devices.end(),
                       [&](const AudioDevice& device) { return device.id == id; });
}

TEST_F(AlsaHostFilePcms, ListsTheHintedPcmsUnderTheirDescriptions) {
    const auto inputs = list_input_devices(*host);
    ASSERT_TRUE(inputs) << to_string(inputs.error());
    const auto outputs = list_output_devices(*host);
    ASSERT_TRUE(outputs) << to_string(outputs.error());
    // The same PCMs are expected in both directions. The pointers let one loop visit both lists
    // without copying them.
    for (const auto* list : {&*inputs, &*outputs}) {
        EXPECT_NE(std::find(list->begin(), list->end(),
                            AudioDevice{"Tessaron Capture", "tessaron_capture", HostKind::Alsa}),
                  list->end());
        EXPECT_NE(std::find(list->begin(), list->end(),
                            AudioDevice{"Tessaron Playback", "tessaron_playback", HostKind::Alsa}),
                  list->end());
        // A null PCM is listed, as a device without a clock.
        EXPECT_NE(std::find(list->begin(), list->end(),
                            AudioDevice{"Caf\xEF\xBF\xBD Radio", "tessaron_latin1", HostKind::Alsa, false}),
                  list->end());
        // A PCM that cannot be opened is left out, and so is the server-less pulse PCM.
        EXPECT_FALSE(lists(*list, "tessaron_broken"));
        EXPECT_FALSE(lists(*list, "pulse"));
    }

    const auto capture = device("tessaron_capture");
    EXPECT_EQ(capture->id().value(), (DeviceId{HostKind::Alsa, "tessaron_capture"}));
    const DeviceDescription described = capture->description().value();
    EXPECT_EQ(described.name, "Tessaron Capture");
    // The driver field carries the PCM's name, while the name field carries the description.
    EXPECT_EQ(described.driver, "tessaron_capture");
}

// A user starting the program from a terminal would read libasound's and JACK's messages as a
// crash: they go where start-up routes them, the log.
TEST_F(AlsaHostFilePcms, TheSoundLibrariesMessagesGoToTheRoutedLogAndNeverToTheTerminal) {
    const RoutedMessages routed;
    ::testing::internal::CaptureStderr();
    // Probing every PCM the machine's configuration and the test's define prints nothing either.
    for (Direction direction : {Direction::Input, Direction::Output}) {
        // Both directions are listed so that each PCM is probed twice, which gives repeated
        // messages a chance to appear.
        EXPECT_TRUE(list_devices(*host, direction));
    }
    EXPECT_EQ(host->find_device(DeviceId{HostKind::Alsa, "tessaron_no_such_pcm"}), nullptr);
    // No JACK server runs: the JACK plugin's PCM does not open, and libjack says why.
    EXPECT_EQ(host->find_device(DeviceId{HostKind::Alsa, "jack"}), nullptr);
    // Ends the capture of stderr; whatever was written there since the capture began is in this
    // string.
    const std::string terminal = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(terminal, "");
    // The broken PCM's slave has this same missing name, so the two listings can raise the message
    // as well as the look-up, yet exactly one line is expected.
    EXPECT_EQ(routed.count("ALSA: ", "Unknown PCM tessaron_no_such_pcm"), 1u) << routed.all();
    // Each listing and the look-up probed the JACK PCM; its complaint is logged once.
    EXPECT_EQ(routed.count("JACK: ", "server is not running"), 1u) << routed.all();
}

// Without a server, opening the PulseAudio plugin's PCM would have libpulse start one (for any user
// but root): the host does not even open it, so the plugin never tries to connect.
TEST_F(AlsaHostFilePcms, ThePulsePluginsPcmIsNotOpenedWhileNoServerAnswers) {
    const RoutedMessages routed;
    for (Direction direction : {Direction::Input, Direction::Output}) {
        const auto listed = list_devices(*host, direction);
        ASSERT_TRUE(listed) << to_string(listed.error());
        EXPECT_FALSE(lists(*listed, "pulse"));
    }
    EXPECT_EQ(host->find_device(DeviceId{HostKind::Alsa, "pulse"}), nullptr);
    // A failed connection attempt by the plugin would leave an ALSA line naming PulseAudio, so a
    // count of zero shows that it was not even opened.
    EXPECT_EQ(routed.count("ALSA: ", "PulseAudio"), 0u) << routed.all();
}

TEST_F(AlsaHostFilePcms, PcmsOfTheNullPluginHaveNoClock) {
    // The null plugin takes and returns data without any pacing. One PCM here is the predefined
    // `null`, the other is defined by the test with that type.
    EXPECT_FALSE(host->find_device(DeviceId{HostKind::Alsa, "null"})->has_clock());
    EXPECT_FALSE(device("tessaron_nameless")->has_clock());
}

TEST_F(AlsaHostFilePcms, APcmWithoutADescriptionIsNamedByItsPcmName) {
    const auto nameless = device("tessaron_nameless");
    const DeviceDescription described = nameless->description().value();
    EXPECT_EQ(described.name, "tessaron_nameless");
    EXPECT_EQ(described.driver, "tessaron_nameless");
    // Any PCM can be found by name, listed or not; a missing one is not found.
    EXPECT_TRUE(host->find_device(DeviceId{HostKind::Alsa, "null"}));
    // Being defined is not enough: the PCM has to open, and this one's slave cannot.
    EXPECT_EQ(host->find_device(DeviceId{HostKind::Alsa, "tessaron_broken"}), nullptr);
    // The name exists, but under another host kind, and the ALSA host answers only for its own.
    EXPECT_EQ(host->find_device(DeviceId{HostKind::PulseAudio, "tessaron_capture"}), nullptr);
}

TEST_F(AlsaHostFilePcms, OffersTheConvertedFormatsWithRateAndBufferRanges) {
    const auto playback = device("tessaron_playback");
    const StreamConfig config = playback->default_config(Direction::Output).value();
    EXPECT_EQ(config, (StreamConfig{2, 48'000, SampleFormat::I16}));
    const auto ranges = playback->supported_configs(Direction::Output).value();
    for (SampleFormat format : {SampleFormat::I16, SampleFormat::I32, SampleFormat::U16, SampleFormat::F32}) {
        const auto stereo =
            std::find_if(ranges.begin(), ranges.end(), [&](const SupportedStreamConfigRange& r) {
                return r.sample_format == format && r.channels == 2;
            });
        // Must be fatal, because the iterator is dereferenced next.
        ASSERT_NE(stereo, ranges.end());
        // The bounds are inequalities: the range must include 8 kHz to 96 kHz and may be wider.
        EXPECT_LE(stereo->min_sample_rate, 8'000u);
        EXPECT_GE(stereo->max_sample_rate, 96'000u);
        ASSERT_TRUE(stereo->buffer_size);
        EXPECT_LE(stereo->buffer_size->min, 1'920u);
        EXPECT_GE(stereo->buffer_size->max, 1'920u);
    }
    // One range for each pair of format and channel count, so the four formats give four times the
    // channel limit.
    EXPECT_EQ(ranges.size(), 4u * ALSA_MAX_LISTED_CHANNELS);
}

TEST_F(AlsaHostFilePcms, CaptureReproducesKnownDataInEveryFormat) {
    // Each list holds zero, its neighbours and both ends of the type's range, and the second
    // channel's value occurs nowhere in it, so a swapped channel cannot pass unnoticed.
    expect_capture_reproduces<std::int16_t>({0, 1, -1, 32'767, -32'768, 12'345, -23'456}, 7'777);
    expect_capture_reproduces<std::int32_t>(
        {0, 1, -1, std::numeric_limits<std::int32_t>::max(), std::numeric_limits<std::int32_t>::min(),
         123'456'789, -987'654'321},
        55'555);
    // For unsigned samples the midpoint 0x8000 takes the place of zero, with 0x7FFF just below it.
    expect_capture_reproduces<std::uint16_t>({0x8000, 0, 0xFFFF, 1, 0x7FFF, 40'000}, 0x1234);
    expect_capture_reproduces<float>({0.0f, 0.5f, -0.25f, 1.0f, -1.0f, 1e-7f, 0.999f}, 0.75f);
}

TEST_F(AlsaHostFilePcms, PlaybackWritesTheConversionsInEveryFormat) {
    // 1.5 and -2.0 lie beyond full scale, and 3e-5 is just under one 16-bit step (1/32,768 is
    // about 3.05e-5). The expected values come from `from_float`, so this pins that the path
    // applies that conversion, not what the conversion yields.
    const std::vector<float> samples{0.0f, 0.5f, -0.5f, 1.0f, -1.0f, 0.25f, -0.999f, 1.5f, -2.0f, 3e-5f};
    expect_playback_writes<std::int16_t>(samples);
    expect_playback_writes<std::int32_t>(samples);
    expect_playback_writes<std::uint16_t>(samples);
    expect_playback_writes<float>(samples);
}

TEST_F(AlsaHostFilePcms, DroppingARunningStreamEndsItsCallbacks) {
    // 4,096 bytes are 1,024 stereo frames of 16 bits, or 16 buffers of 64 frames, more than the 10
    // calls awaited below.
    std::ofstream(infile(), std::ios::binary) << std::string(4'096, '\0');
    auto counts = std::make_shared<testing::CallbackCounts>();
    auto stream = device("tessaron_capture")
                      ->build_input_stream(
                          {TEST_CHANNELS, TEST_RATE, 64, SampleFormat::I16},
                          [counts](const InputData&) { counts->data.fetch_add(1); },
                          [counts](StreamFault) { counts->errors.fetch_add(1); });
    ASSERT_TRUE(stream) << to_string(stream.error());
    ASSERT_TRUE((*stream)->play());
    ASSERT_TRUE(eventually([&] { return counts->data.load() > 10; }));
    stream->reset();
    // The callbacks, and the counts they hold, are gone once the stream is: none can run again.
    EXPECT_EQ(counts.use_count(), 1);
    // A deliberate end of the stream is not reported as a fault.
    EXPECT_EQ(counts->errors.load(), 0u);
}

TEST_F(AlsaHostFilePcms, ACallbackThatThrowsEndsTheStreamWithOneBackendFault) {
    std::ofstream(infile(), std::ios::binary) << std::string(4'096, '\0');
    const StreamConfig config{TEST_CHANNELS, TEST_RATE, SampleFormat::I16};
    // The temporary device lives until the whole call has returned, so the reference passed to the
    // helper stays valid throughout.
    testing::expect_throwing_callback_ends_the_stream(*device("tessaron_capture"), Direction::Input, config,
                                                      "tessaron-sstv-alsa-capture");
    testing::expect_throwing_callback_ends_the_stream(*device("tessaron_playback"), Direction::Output, config,
                                                      "tessaron-sstv-alsa-playback");
}

TEST_F(AlsaHostFilePcms, StreamsTheLayerCannotCarryAreRefused) {
    const auto playback = device("tessaron_playback");
    // `!built` is tested first because `error()` may be read only when there is no stream. A
    // stream that was built counts as not refused.
    const auto refused = [](const std::expected<std::unique_ptr<Stream>, HostError>& built) {
        return !built && built.error().kind == StreamFaultKind::ConfigurationNotSupported;
    };
    // Each case spoils one field of a configuration that otherwise works; here there are no
    // channels.
    EXPECT_TRUE(refused(playback->build_output_stream(
        {0, TEST_RATE, std::nullopt, SampleFormat::I16}, [](const OutputData&) {}, [](StreamFault) {})));
    // U8 is not among the four formats that the device offers.
    EXPECT_TRUE(refused(playback->build_output_stream(
        {2, TEST_RATE, std::nullopt, SampleFormat::U8}, [](const OutputData&) {}, [](StreamFault) {})));
    // A rate of zero frames per second.
    EXPECT_TRUE(refused(playback->build_output_stream(
        {2, 0, std::nullopt, SampleFormat::I16}, [](const OutputData&) {}, [](StreamFault) {})));
}

TEST_F(AlsaHostFilePcms, WithoutACardOrServerListingStillAnswersAndTheDefaultDeviceIsAnErrorValue) {
    for (Direction direction : {Direction::Input, Direction::Output}) {
        const auto listed = list_devices(*host, direction);
        // Either outcome of the listing is accepted; its content is checked only when there is
        // one.
        if (listed) {
            EXPECT_FALSE(lists(*listed, "default"));
            EXPECT_TRUE(std::all_of(listed->begin(), listed->end(), [](const AudioDevice& device) {
                return device.host_kind == HostKind::Alsa;
            }));
        }
        const auto found = host->default_device(direction);
        // Must be fatal, since the next line reads the error.
        ASSERT_FALSE(found);
        EXPECT_EQ(found.error().kind, StreamFaultKind::DeviceNotAvailable);
    }
}

}  // namespace
}  // namespace tessaron::audio::host
