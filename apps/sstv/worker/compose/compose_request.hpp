// One request for a transmit frame: a self-contained copy of everything the frame depends on,
// stamped with its generation. It owns its texts and paths and shares the received picture, so
// it crosses to the compose thread by value.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "base/time_format.hpp"
#include "sstv/image/mode.hpp"
#include "sstv/image/picture.hpp"
#include "values/rig_status.hpp"

namespace tessaron::app {

struct ComposeRequest {
    std::filesystem::path template_path;
    std::filesystem::path stock_path;
    std::filesystem::path assets_folder;
    std::string station_callsign;
    std::string station_qth;
    std::string station_grid;
    std::string contact_callsign;
    std::string report_sent;
    std::string report_number;  // text such as "001"
    std::string report_received;
    std::optional<RigReading> radio;                           // none until the rig has reported
    std::shared_ptr<const sstv::RgbPicture> received_picture;  // always present
    std::uint64_t generation = 0;
    std::uint64_t template_revision = 0;  // a new revision makes the worker read the file again
    std::uint64_t stock_revision = 0;
    base::ZonedTime received_at;                          // in the system time zone
    std::map<std::string, std::string> custom_variables;  // names already checked by their readers
    sstv::SstvMode transmit_mode{};
};

}  // namespace tessaron::app
