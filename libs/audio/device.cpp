/*
 * Turns a host device into a display record, then labels a whole list of records. Labelling needs
 * the finished list, because whether a name gets a suffix depends on the other names. Names are
 * counted first and the bracketed results counted again, so the second pass sees the clashes that
 * descriptions did not settle.
 */
#include "audio/device.hpp"

#include "base/white_space.hpp"

#include <map>
#include <string_view>

namespace tessaron::audio {
namespace {

std::string clean_display_name(std::string_view name) {
    name = base::trim_white_space(name);
    // Blanks and commas can alternate at the end, so one loop strips both: "Mic , ," ends as
    // "Mic".
    while (!name.empty() && (name.back() == ' ' || name.back() == ',')) {
        name.remove_suffix(1);
    }
    return std::string(name);
}

template <class Key>
std::map<Key, std::size_t> count_each(const std::vector<Key>& keys) {
    std::map<Key, std::size_t> counts;
    for (const Key& key : keys) {
        ++counts[key];
    }
    return counts;
}

}  // namespace

std::optional<AudioDeviceInfo> describe_device(const host::Device& device) {
    auto id = device.id();
    if (!id) {
        return std::nullopt;
    }
    auto description = device.description();
    if (!description) {
        return std::nullopt;
    }
    std::string name = clean_display_name(description->name);
    if (name.empty()) {
        // The fallback is copied because the driver text and the id are themselves moved into the
        // record below.
        name = description->driver ? *description->driver : id->id;
    }
    return AudioDeviceInfo{std::move(name), std::move(description->driver), std::move(id->id), id->host_kind,
                           device.has_clock()};
}

std::vector<std::string> unique_device_labels(const std::vector<AudioDeviceInfo>& devices) {
    std::vector<std::string> names;
    for (const AudioDeviceInfo& device : devices) {
        names.push_back(device.name);
    }
    const auto name_counts = count_each(names);

    std::vector<std::string> labels;
    for (const AudioDeviceInfo& device : devices) {
        const bool shared = name_counts.at(device.name) >= 2;
        if (shared && device.description && *device.description != device.name) {
            labels.push_back(device.name + " (" + *device.description + ")");
        } else {
            labels.push_back(device.name);
        }
    }

    const auto label_counts = count_each(labels);
    std::map<std::string, std::size_t> numbers_given;
    for (std::string& label : labels) {
        if (label_counts.at(label) >= 2) {
            // The count is kept under the unnumbered label, so it must be read before the suffix
            // changes that string. A new key starts at zero, which makes the first number 1.
            const std::size_t number = ++numbers_given[label];
            label += " #" + std::to_string(number);
        }
    }
    return labels;
}

}  // namespace tessaron::audio
