/*
 * Checks the way from a stream fault to the event the UI takes: which kinds raise an event, which
 * text it carries and which of several events is kept. Faults are fed in directly or through the
 * bound callback, and the result is read by emptying the slot. Since taking an event changes the
 * slot, the order of faults and takes is part of what each case tests.
 */
#include "audio/device_lost.hpp"

#include <gtest/gtest.h>

#include <optional>

namespace tessaron::audio {
namespace {

using host::StreamFault;
using host::StreamFaultKind;

// A new slot on each call keeps one reporter's events out of another's.
DeviceLostReporter reporter_for(std::string label) {
    return DeviceLostReporter{std::move(label), std::make_shared<DeviceLostSlot>()};
}

TEST(DeviceLostKind, EveryFaultKindMapsAsTheTableSays) {
    struct Case {
        StreamFaultKind fault;
        std::optional<DeviceLostKind> kind;
    };
    const Case cases[] = {
        {StreamFaultKind::DeviceBusy, DeviceLostKind::Backend},
        {StreamFaultKind::RouteChanged, std::nullopt},
        {StreamFaultKind::DeviceNotAvailable, DeviceLostKind::Disconnected},
        {StreamFaultKind::HostNotAvailable, DeviceLostKind::Backend},
        {StreamFaultKind::InvalidArgument, DeviceLostKind::Backend},
        {StreamFaultKind::PermissionDenied, DeviceLostKind::Backend},
        {StreamFaultKind::RealtimeDenied, DeviceLostKind::Backend},
        {StreamFaultKind::ResourceLimit, DeviceLostKind::Backend},
        {StreamFaultKind::ConfigurationInvalidated, DeviceLostKind::Invalidated},
        {StreamFaultKind::ConfigurationNotSupported, DeviceLostKind::Backend},
        {StreamFaultKind::OperationNotSupported, DeviceLostKind::Backend},
        {StreamFaultKind::BufferXrun, std::nullopt},
        {StreamFaultKind::UnclassifiedBackend, DeviceLostKind::Backend},
        {StreamFaultKind::Other, DeviceLostKind::Backend},
    };
    // The fault's number is printed on failure because the line alone would not tell which row
    // went wrong.
    for (const Case& c : cases) {
        EXPECT_EQ(device_lost_kind(c.fault), c.kind) << static_cast<int>(c.fault);
    }
}

TEST(OnStreamError, RouteChangesAndXrunsLeaveTheSlotEmpty) {
    const DeviceLostReporter reporter = reporter_for("USB Audio");
    on_stream_error(reporter, StreamFault{StreamFaultKind::RouteChanged, std::nullopt});
    // The text shows that the kind alone decides: an xrun with a message is ignored just like a
    // route change without one.
    on_stream_error(reporter, StreamFault{StreamFaultKind::BufferXrun, "late"});
    EXPECT_EQ(take_device_lost(*reporter.slot), std::nullopt);
}

TEST(OnStreamError, UsesTheDescriptionWithoutAMessageAndTheMessageWithOne) {
    const DeviceLostReporter unplugged = reporter_for("USB Audio");
    on_stream_error(unplugged, StreamFault{StreamFaultKind::DeviceNotAvailable, std::nullopt});
    const auto event = take_device_lost(*unplugged.slot);
    ASSERT_TRUE(event);
    EXPECT_EQ(*event,
              (DeviceLost{"USB Audio",
                          "The requested audio device is not available. It may have been disconnected.",
                          DeviceLostKind::Disconnected}));
    EXPECT_EQ(to_string(*event),
              "USB Audio: The requested audio device is not available. It may have been disconnected.");

    const DeviceLostReporter refused = reporter_for("Mic");
    // A message from the layer replaces the kind's general description, while the event kind still
    // comes from the fault kind.
    on_stream_error(refused, StreamFault{StreamFaultKind::PermissionDenied, "no access to /dev/snd"});
    EXPECT_EQ(take_device_lost(*refused.slot),
              (DeviceLost{"Mic", "no access to /dev/snd", DeviceLostKind::Backend}));
}

TEST(OnStreamError, FirstEventWinsUntilTheSlotIsEmptied) {
    const DeviceLostReporter reporter = reporter_for("Line In");
    // The callback gets a copy of the reporter, but both copies point to the same slot, so the
    // test can read here what the callback stored.
    host::ErrorCallback callback = stream_error_callback(reporter);
    callback(StreamFault{StreamFaultKind::ConfigurationInvalidated, std::nullopt});
    // This fault finds the slot occupied and is dropped; being unavailable does not outrank an
    // earlier invalidation.
    callback(StreamFault{StreamFaultKind::DeviceNotAvailable, std::nullopt});
    const auto first = take_device_lost(*reporter.slot);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->kind, DeviceLostKind::Invalidated);
    EXPECT_EQ(first->detail, "The stream configuration is no longer valid and must be rebuilt.");
    // An empty slot here proves that the second fault was discarded and not queued behind the
    // first.
    EXPECT_EQ(take_device_lost(*reporter.slot), std::nullopt);

    // The take above made room, so the same kind of fault that was dropped before is now stored.
    callback(StreamFault{StreamFaultKind::DeviceNotAvailable, std::nullopt});
    const auto next = take_device_lost(*reporter.slot);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->kind, DeviceLostKind::Disconnected);
}

TEST(RecordDeviceLost, StoresIntoASlotWhoseOwnerDied) {
    DeviceLostSlot slot;
    // Both recording and taking must go on working in this state, or a failure would go unreported
    // just when a thread had died.
    slot.mark_unavailable();
    record_device_lost(slot, DeviceLost{"Mic", "gone", DeviceLostKind::Backend});
    EXPECT_EQ(take_device_lost(slot), (DeviceLost{"Mic", "gone", DeviceLostKind::Backend}));
}

TEST(StreamFault, DisplaysItsMessageElseItsKindsDescription) {
    EXPECT_EQ(host::to_string(StreamFault{StreamFaultKind::Other, std::nullopt}), "An error occurred.");
    EXPECT_EQ(host::to_string(StreamFault{StreamFaultKind::HostNotAvailable, std::nullopt}),
              "The requested audio host is not available. The subsystem or daemon may not be installed or "
              "running.");
    // The message is shown alone and is not appended to the description of DeviceBusy.
    EXPECT_EQ(host::to_string(StreamFault{StreamFaultKind::DeviceBusy, "Device or resource busy"}),
              "Device or resource busy");
}

}  // namespace
}  // namespace tessaron::audio
