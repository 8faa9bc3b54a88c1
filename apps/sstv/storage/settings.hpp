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
#include "values/ui_scale.hpp"

namespace tessaron::app {

// The inclusive range a number setting is clamped into when it is read.
struct NumberRange {
    float low;
    float high;
};

inline constexpr NumberRange UI_SCALE_RANGE{UI_SCALE_MIN, UI_SCALE_MAX};
inline constexpr NumberRange VOLUME_RANGE{0.0F, 1.0F};
inline constexpr NumberRange POLL_INTERVAL_RANGE{0.0F, 60.0F};  // s
inline constexpr NumberRange RIG_DELAY_RANGE{0.0F, 5.0F};       // s, the lead-in and the tail

// The [rig] table. Times in seconds.
struct RigConfig {
    bool enabled = false;
    float poll_interval = 1.0F;                // POLL_INTERVAL_RANGE
    float lead_in = 0.2F;                      // RIG_DELAY_RANGE
    float tail = 0.05F;                        // RIG_DELAY_RANGE
    std::map<std::string, std::string> ports;  // port name -> rigctld address

    friend bool operator==(const RigConfig&, const RigConfig&) = default;
};

inline constexpr std::string_view DEFAULT_RIG_ADDRESS = "127.0.0.1:4532";

// Rig control off, polled every second, 0.2 s lead-in, 0.05 s tail, one port "rig" at the local
// rigctld's usual address.
RigConfig default_rig_config();

struct Settings {
    shell::Language language = shell::Language::English;
    float ui_scale = 1.0F;  // UI_SCALE_RANGE
    std::optional<std::string> input_device;
    std::optional<std::string> output_device;
    std::string callsign;
    std::string qth;
    std::string grid;
    std::string qso_number = "001";
    std::map<std::string, std::string> variables;
    // File names of the selected template and stock picture, as the file system spells them:
    // not always UTF-8.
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
    float volume = 1.0F;  // VOLUME_RANGE
    RigConfig rig = default_rig_config();

    friend bool operator==(const Settings&, const Settings&) = default;
};

}  // namespace tessaron::app
