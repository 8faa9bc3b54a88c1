/*
 * Tests naming, labelling and listing of devices against a fake host whose devices can be made to
 * fail one query at a time. The first group describes single devices, the second feeds hand-made
 * records to the labelling, and the last runs the whole path from enumeration to the finished
 * list. The expected lists are compared in full, so order and identity count as well as the label
 * text.
 */
#include "audio/device.hpp"

#include "audio/device_list.hpp"
#include "audio/testing/fake_host.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace tessaron::audio {
namespace {

using host::FakeDeviceSpec;
using host::FakeHost;
using host::HostKind;

const host::StreamConfig STEREO_48K{2, 48'000, host::SampleFormat::I16};

FakeDeviceSpec duplex(std::string id, std::string name, std::optional<std::string> driver = std::nullopt) {
    FakeDeviceSpec spec;
    spec.id = std::move(id);
    spec.name = std::move(name);
    spec.driver = std::move(driver);
    // Both directions start out supported with a readable default, so each test only has to spoil
    // the part it is about.
    spec.input = {true, STEREO_48K, {}};
    spec.output = {true, STEREO_48K, {}};
    return spec;
}

std::optional<AudioDeviceInfo> describe(const FakeDeviceSpec& spec, HostKind kind = HostKind::Alsa) {
    FakeHost host(kind);
    host.state().devices.push_back(spec);
    // The device list is a temporary that lasts until the end of this statement. The record owns
    // its strings, so it may outlive both the list and the host.
    return describe_device(*host.devices().value().front());
}

TEST(DescribeDevice, TrimsWhiteSpaceThenTrailingBlanksAndCommas) {
    // The three leading bytes are the UTF-8 form of U+3000, the ideographic space, so trimming has
    // to go beyond ASCII. At the end the line break goes first, which exposes the commas and the
    // blank before them.
    EXPECT_EQ(describe(duplex("hw:0", "\xE3\x80\x80 USB Audio ,, \n"))->name, "USB Audio");
    // Only the end loses commas; white space inside is kept.
    EXPECT_EQ(describe(duplex("hw:0", ",Mic,  Array , "))->name, ",Mic,  Array");
}

TEST(DescribeDevice, EmptyNameFallsBackToTheDriverTextThenTheId) {
    // The name consists of nothing but blanks and commas, so cleaning leaves it empty although it
    // was not empty to begin with.
    const auto with_driver = describe(duplex("hw:CARD=Dev", " , ,", " plughw:CARD=Dev "));
    EXPECT_EQ(with_driver->name, " plughw:CARD=Dev ");  // the fallback is used untrimmed
    EXPECT_EQ(with_driver->description, " plughw:CARD=Dev ");
    EXPECT_EQ(describe(duplex("alsa_input.usb", "   "), HostKind::PulseAudio)->name, "alsa_input.usb");
}

TEST(DescribeDevice, CarriesIdHostKindAndDriverText) {
    EXPECT_EQ(describe(duplex("hw:CARD=Dev,DEV=0", "USB Audio", "hw:CARD=Dev,DEV=0")),
              (AudioDeviceInfo{"USB Audio", "hw:CARD=Dev,DEV=0", "hw:CARD=Dev,DEV=0", HostKind::Alsa}));
}

TEST(DescribeDevice, GivesNothingWhenTheIdOrDescriptionCannotBeRead) {
    // The name is still readable in this case, but a record without an id could not be used to
    // find the device again.
    FakeDeviceSpec no_id = duplex("x", "X");
    no_id.id_fails = true;
    EXPECT_EQ(describe(no_id), std::nullopt);
    FakeDeviceSpec no_description = duplex("x", "X");
    no_description.description_fails = true;
    EXPECT_EQ(describe(no_description), std::nullopt);
}

std::vector<AudioDeviceInfo> infos(std::vector<std::pair<std::string, std::optional<std::string>>> names) {
    std::vector<AudioDeviceInfo> records;
    for (auto& [name, description] : names) {
        // Records of the same name also share an id here, which does no harm because labelling
        // does not look at ids.
        records.push_back({name, description, "id-" + name, HostKind::Alsa});
    }
    return records;
}

TEST(UniqueDeviceLabels, TheLabelTable) {
    struct Case {
        std::vector<std::pair<std::string, std::optional<std::string>>> devices;
        std::vector<std::string> labels;
    };
    // In the third row brackets single out "A (y)" and leave two equal labels to be numbered. In
    // the fourth, a description equal to the name adds no brackets. In the fifth, a shared
    // description changes nothing because the names already differ.
    const Case cases[] = {
        {{{"A", "x"}, {"A", "y"}, {"B", std::nullopt}}, {"A (x)", "A (y)", "B"}},
        {{{"A", std::nullopt}, {"A", std::nullopt}}, {"A #1", "A #2"}},
        {{{"A", "x"}, {"A", "x"}, {"A", "y"}}, {"A (x) #1", "A (x) #2", "A (y)"}},
        {{{"A", "A"}, {"A", std::nullopt}}, {"A #1", "A #2"}},
        {{{"A", "x"}, {"B", "x"}}, {"A", "B"}},
        {{{"USB Audio", "hw:CARD=Dev,DEV=0"}, {"USB Audio", "plughw:CARD=Dev,DEV=0"}},
         {"USB Audio (hw:CARD=Dev,DEV=0)", "USB Audio (plughw:CARD=Dev,DEV=0)"}},
        {{{"N", std::nullopt}, {"N", std::nullopt}, {"N", std::nullopt}}, {"N #1", "N #2", "N #3"}},
        // Two passes only: a numbered label may equal another device's name.
        {{{"A #1", std::nullopt}, {"A", std::nullopt}, {"A", std::nullopt}}, {"A #1", "A #1", "A #2"}},
        {{}, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(unique_device_labels(infos(c.devices)), c.labels);
    }
}

TEST(ListDevices, KeepsDevicesOfTheDirectionWithAReadableDefaultInEnumerationOrder) {
    FakeHost host(HostKind::PulseAudio);
    auto& devices = host.state().devices;
    devices.push_back(duplex("sink.a", "Speakers"));
    devices.back().input.supported = false;
    devices.push_back(duplex("card.b", "Headset"));
    // Only the output default fails, so this device belongs in the input list and is missing from
    // the output list.
    devices.back().output.default_config = std::unexpected(host::HostError{});
    devices.push_back(duplex("card.c", "Headset"));
    devices.push_back(duplex("card.d", "Broken"));
    // This one passes both direction checks and drops out only when it is described.
    devices.back().id_fails = true;

    EXPECT_EQ(list_input_devices(host).value(),
              (std::vector<AudioDevice>{{"Headset #1", "card.b", HostKind::PulseAudio},
                                        {"Headset #2", "card.c", HostKind::PulseAudio}}));
    // With card.b gone, one Headset remains and gets no number: the same device can carry
    // different labels in the two lists.
    EXPECT_EQ(list_output_devices(host).value(),
              (std::vector<AudioDevice>{{"Speakers", "sink.a", HostKind::PulseAudio},
                                        {"Headset", "card.c", HostKind::PulseAudio}}));
}

TEST(ListDevices, EmptyHostGivesAnEmptyListAndAFailedEnumerationAnError) {
    FakeHost host;
    EXPECT_EQ(list_input_devices(host).value(), std::vector<AudioDevice>{});
    // The error has no message of its own, so the expected text is the description of its kind.
    host.state().enumeration_error = host::HostError{host::StreamFaultKind::HostNotAvailable, std::nullopt};
    EXPECT_EQ(
        list_output_devices(host).error(),
        AudioError::backend("The requested audio host is not available. The subsystem or daemon may not be "
                            "installed or running."));
}

}  // namespace
}  // namespace tessaron::audio
