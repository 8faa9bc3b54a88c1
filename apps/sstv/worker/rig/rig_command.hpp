// The requests the UI thread sends to the rig worker over its command channel.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

namespace tessaron::app {

enum class RigCommandKind : std::uint8_t {
    Key,           // key the transmitter before a transmission or tone
    Unkey,         // release it
    SetFrequency,  // frequency
    ChangeBand,    // band
};

struct RigCommand {
    RigCommandKind kind = RigCommandKind::Key;
    std::uint64_t frequency = 0;  // Hz
    std::string band{};           // a band-plan entry's name

    static RigCommand key() { return {RigCommandKind::Key}; }
    static RigCommand unkey() { return {RigCommandKind::Unkey}; }
    static RigCommand set_frequency(std::uint64_t hertz) { return {RigCommandKind::SetFrequency, hertz}; }
    static RigCommand change_band(std::string name) {
        return {RigCommandKind::ChangeBand, 0, std::move(name)};
    }

    friend bool operator==(const RigCommand&, const RigCommand&) = default;
};

}  // namespace tessaron::app
