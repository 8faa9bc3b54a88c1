// Test support: the application fields a compose request copies, owned here so that tests can
// lend them to request_compose as ComposeInputs.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "worker/compose/compose_state.hpp"

namespace tessaron::app::testing {

// The defaults form a complete set of inputs, so a test changes only the fields it is about, as
// the worker test does with the mode and the phase.
struct AppFields {
    std::filesystem::path assets_folder = "/data/assets";
    std::string station_callsign = "JA1ABC";
    std::string station_qth = "Tokyo";
    std::string station_grid = "PM95";
    std::string contact_callsign = "W1AW";
    std::string report_sent = "595";
    std::string report_number = "001";
    std::string report_received = "599";
    std::optional<RigReading> rig_reading = RigReading{"USB", std::nullopt, 14'230'000};
    std::shared_ptr<const sstv::RgbPicture> received_picture =
        std::make_shared<const sstv::RgbPicture>(sstv::RgbPicture::black(320, 256));
    // A fixed time instead of the clock's, so that texts made from it are the same in every run.
    base::ZonedTime received_at = base::to_utc(1'735'754'645);
    std::map<std::string, std::string> custom_variables{{"op", "Tom"}};
    sstv::SstvMode transmit_mode = sstv::SstvMode::Martin1;
    TransmitPhase phase = TransmitPhase::Idle;

    ComposeInputs inputs() const {
        // Values are matched to ComposeInputs by position. Seven strings stand in a row, so two of
        // them swapped would still compile; keep this order in step with that type.
        return {assets_folder, station_callsign, station_qth,     station_grid, contact_callsign,
                report_sent,   report_number,    report_received, rig_reading,  received_picture,
                received_at,   custom_variables, transmit_mode,   phase};
    }
};

}  // namespace tessaron::app::testing
