/*
 * Checks how a device is named, which directions it offers and how errno values become fault
 * kinds. Devices are built straight from AlsaDeviceInfo values instead of by probing, and the
 * error cases pass plain codes to alsa_error.
 */
#include "audio/host/alsa/alsa_device.hpp"

#include "audio/host/alsa/alsa_pcm.hpp"

#include <gtest/gtest.h>

#include <cerrno>

namespace tessaron::audio::host {
namespace {

TEST(AlsaDeviceDescription, TheNameIsTheFirstLineOfTheHintElseThePcmName) {
    struct Case {
        std::optional<std::string> hint;
        std::string name;
    };
    // A carriage return is dropped only when a line feed follows it, so "Trailing \r" keeps its
    // own. An empty first line counts as no name and gives the PCM name, just as an absent hint
    // does. The lone byte E9 is not valid UTF-8 and comes out as U+FFFD, the bytes EF BF BD.
    const Case cases[] = {
        {"USB Audio", "USB Audio"},
        {"USB Audio\nUSB Audio Device, USB Audio", "USB Audio"},
        {"USB Audio\r\nFront output", "USB Audio"},
        {"Trailing \r", "Trailing \r"},
        {"\nOnly a second line", "hw:CARD=Dev,DEV=0"},
        {"", "hw:CARD=Dev,DEV=0"},
        {std::nullopt, "hw:CARD=Dev,DEV=0"},
        {"Caf\xe9\nx", "Caf\xEF\xBF\xBD"},
    };
    for (const Case& c : cases) {
        const AlsaDevice device(AlsaDeviceInfo{"hw:CARD=Dev,DEV=0", c.hint, true, false});
        const DeviceDescription description = device.description().value();
        EXPECT_EQ(description.name, c.name) << c.hint.value_or("(none)");
        EXPECT_EQ(description.driver, "hw:CARD=Dev,DEV=0");
    }
}

TEST(AlsaDeviceDescription, ADeviceOffersOnlyTheDirectionsItOpenedIn) {
    const AlsaDevice capture(AlsaDeviceInfo{"hw:0", std::nullopt, true, false});
    EXPECT_TRUE(capture.supports(Direction::Input));
    EXPECT_FALSE(capture.supports(Direction::Output));
    EXPECT_EQ(capture.default_config(Direction::Output).error().kind,
              StreamFaultKind::ConfigurationNotSupported);
    EXPECT_EQ(capture.id().value(), (DeviceId{HostKind::Alsa, "hw:0"}));
}

TEST(AlsaError, ErrnoCodesMapToFaultKindsWithLibasoundsText) {
    const std::pair<int, StreamFaultKind> cases[] = {
        {EBUSY, StreamFaultKind::DeviceBusy},
        {ENOENT, StreamFaultKind::DeviceNotAvailable},
        {ENODEV, StreamFaultKind::DeviceNotAvailable},
        {EACCES, StreamFaultKind::PermissionDenied},
        {EINVAL, StreamFaultKind::InvalidArgument},
        {ENOMEM, StreamFaultKind::ResourceLimit},
        {ENOSYS, StreamFaultKind::OperationNotSupported},
        {EPIPE, StreamFaultKind::BufferXrun},
        {EIO, StreamFaultKind::UnclassifiedBackend},
    };
    // libasound returns errors as negated errno values, hence the minus sign. Kind and text are
    // compared together, so a right kind with a wrong message fails too.
    for (const auto& [code, kind] : cases) {
        EXPECT_EQ(alsa_error(-code), (HostError{kind, std::string(snd_strerror(-code))})) << code;
    }
    EXPECT_EQ(to_string(alsa_error(-EBUSY)), "Device or resource busy");
}

}  // namespace
}  // namespace tessaron::audio::host
