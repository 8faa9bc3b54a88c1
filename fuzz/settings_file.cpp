// libFuzzer target: any bytes as config.toml are opened, loaded and saved with changed settings.
// Nothing may crash; a text within the key bounds that parses must open without error, and what
// the save writes must parse and read back as the settings saved.
#include <unistd.h>

#include <toml++/toml.h>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "storage/config_store.hpp"
#include "storage/settings_reader.hpp"
#include "storage/settings_writer.hpp"
#include "toml_edit/key_bounds.hpp"

namespace {

using tessaron::app::ConfigStore;
using tessaron::app::Settings;

void remove_work_folder();

// A private folder in memory: saves go through the real atomic write without touching a disk.
const std::filesystem::path& work_folder() {
    static const std::filesystem::path folder = [] {
        std::string pattern = "/dev/shm/tessaron-settings-fuzz-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::abort();
        }
        std::atexit(remove_work_folder);
        return std::filesystem::path(pattern);
    }();
    return folder;
}

void remove_work_folder() {
    std::error_code ignored;
    std::filesystem::remove_all(work_folder(), ignored);
}

std::uint64_t hash_of(const std::uint8_t* data, std::size_t size) {
    std::uint64_t hash = 14695981039346656037ULL;
    for (std::size_t i = 0; i < size; ++i) {
        hash = (hash ^ data[i]) * 1099511628211ULL;
    }
    return hash;
}

// Takes `count` choices off `bits`.
std::uint64_t take(std::uint64_t& bits, std::uint64_t count) {
    const std::uint64_t choice = bits % count;
    bits /= count;
    return choice;
}

Settings changed(Settings settings, std::uint64_t bits) {
    settings.rx_mode = static_cast<tessaron::sstv::SstvMode>(take(bits, tessaron::sstv::MODE_COUNT));
    settings.lms = take(bits, 2) == 1;
    settings.volume = static_cast<float>(take(bits, 101)) / 100.0F;
    settings.language = static_cast<tessaron::shell::Language>(take(bits, 2));
    settings.history_format = static_cast<tessaron::app::HistoryFormat>(take(bits, 3));
    settings.callsign = take(bits, 2) == 1 ? "" : "JA1XYZ";
    switch (take(bits, 3)) {
        case 0:
            settings.variables.clear();
            break;
        case 1:
            settings.variables["op.name"] = "Taro \"T\"";
            break;
        default:
            break;
    }
    switch (take(bits, 3)) {
        case 0:
            settings.rig.ports.clear();
            break;
        case 1:
            settings.rig.ports["main rig"] = "10.0.0.2:4532";
            break;
        default:
            break;
    }
    settings.template_name = take(bits, 2) == 1 ? std::optional<std::string>("cq.kdl") : std::nullopt;
    return settings;
}

// What reading gives back: floats rounded as the file stores them.
Settings as_stored(Settings settings) {
    const auto round_to = [](float value, double factor) {
        return static_cast<float>(std::round(static_cast<double>(value) * factor) / factor);
    };
    settings.ui_scale = round_to(settings.ui_scale, 100.0);
    settings.volume = round_to(settings.volume, 100.0);
    settings.rig.poll_interval = round_to(settings.rig.poll_interval, 1000.0);
    settings.rig.lead_in = round_to(settings.rig.lead_in, 1000.0);
    settings.rig.tail = round_to(settings.rig.tail, 1000.0);
    return settings;
}

// Whether the store must take the text: within the key bounds, which are checked first since the
// parser would not come back from what lies beyond them, and valid TOML.
bool acceptable(std::string_view text) {
    if (tessaron::toml_edit::find_key_bounds_violation(text)) {
        return false;
    }
    try {
        static_cast<void>(toml::parse(text));
        return true;
    } catch (const toml::parse_error&) {
        return false;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto path = work_folder() / "config.toml";
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    ConfigStore store = ConfigStore::open(path);
    if (acceptable(text) == store.no_save) {
        std::abort();
    }
    const Settings wanted = changed(tessaron::app::load_settings(store), hash_of(data, size));
    save_settings(store, wanted);
    if (store.no_save) {
        return 0;
    }
    if (store.error.has_value()) {
        std::abort();
    }
    const ConfigStore reopened = ConfigStore::open(path);
    if (reopened.document.text() != store.document.text() || reopened.error.has_value() ||
        tessaron::app::load_settings(reopened) != as_stored(wanted)) {
        std::abort();
    }
    return 0;
}
