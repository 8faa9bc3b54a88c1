// The persistent settings as one plain record: what config.toml holds, what the frame update
// compares with the last saved copy on every frame, and the defaults of every field.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "shell/i18n/language.hpp"
#include "sstv/image/mode.hpp"
#include "storage/history_format.hpp"

namespace tessaron::app {

// The [rig] table. Times in seconds.
struct RigConfig {
    bool enabled = false;
    float poll_interval = 1.0F;                // 0 to 60
    float lead_in = 0.2F;                      // 0 to 5
    float tail = 0.05F;                        // 0 to 5
    std::map<std::string, std::string> ports;  // port name -> rigctld address

    friend bool operator==(const RigConfig&, const RigConfig&) = default;
};

inline constexpr std::string_view DEFAULT_RIG_ADDRESS = "127.0.0.1:4532";

// Rig control off, polled every second, 0.2 s lead-in, 0.05 s tail, one port "rig" at the local
// rigctld's usual address.
RigConfig default_rig_config();

struct Settings {
    shell::Language language = shell::Language::English;
    float ui_scale = 1.0F;  // 0.5 to 3
    std::optional<std::string> input_device;
    std::optional<std::string> output_device;
    std::string callsign;
    std::string qth;
    std::string grid;
    std::string qso_number = "001";
    std::map<std::string, std::string> variables;
    std::optional<std::string> template_name;
    std::optional<std::string> stock;
    sstv::SstvMode rx_mode = sstv::SstvMode::Pd120;
    bool auto_vis = true;
    bool afc = true;
    bool lms = false;
    bool slant = true;
    bool vis_restart = true;
    bool vis_strict = false;
    bool auto_history = true;
    HistoryFormat history_format = HistoryFormat::WebP;
    sstv::SstvMode tx_mode = sstv::SstvMode::Scottie2;
    bool send_fskid = true;
    bool contest = false;
    float volume = 1.0F;  // 0 to 1
    RigConfig rig = default_rig_config();

    friend bool operator==(const Settings&, const Settings&) = default;
};

}  // namespace tessaron::app
