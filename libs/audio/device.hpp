// Sound devices as the program shows them: a display name cleaned of trailing clutter, and a label
// that is unique within its input or output list, which the menus show and the settings store.
#pragma once

#include "audio/host/host.hpp"

#include <optional>
#include <string>
#include <vector>

namespace tessaron::audio {

// One device before labelling.
struct AudioDeviceInfo {
    std::string name;                        // display name after clean-up
    std::optional<std::string> description;  // the layer's driver text, if any
    std::string id;                          // the device id on its host
    host::HostKind host_kind = host::HostKind::PulseAudio;
    bool has_clock = true;  // false: never chosen unless the user asks for it

    friend bool operator==(const AudioDeviceInfo&, const AudioDeviceInfo&) = default;
};

// One entry of an input or output list; (host kind, id) finds the device again.
struct AudioDevice {
    std::string label;  // unique within its list
    std::string id;
    host::HostKind host_kind = host::HostKind::PulseAudio;
    bool has_clock = true;  // false: never the default or the fallback choice

    friend bool operator==(const AudioDevice&, const AudioDevice&) = default;
};

// The device's id and description, its name trimmed of white space and of trailing blanks and
// commas; a name left empty falls back to the driver text, then to the id. Nothing when the id
// cannot be read.
std::optional<AudioDeviceInfo> describe_device(const host::Device& device);

// One label per record, same order: a name shared by several records gets its description in
// brackets when it has a different one, and labels still shared then get " #1", " #2", ...
std::vector<std::string> unique_device_labels(const std::vector<AudioDeviceInfo>& devices);

}  // namespace tessaron::audio
