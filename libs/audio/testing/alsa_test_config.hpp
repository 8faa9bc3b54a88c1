// Test support: a private ALSA configuration, written as the .asoundrc of a temporary HOME and
// loaded afresh, so that a test sees its own PCMs and none of the machine's user settings.
#pragma once

#include "audio/testing/pulse_test_server.hpp"

#include <alsa/asoundlib.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace tessaron::audio::host::testing {

// Writes `text` as ~/.asoundrc under `home` and drops the configuration libasound has loaded, so
// that the next use reads it. No PCM may be open meanwhile.
inline void use_alsa_config(const std::filesystem::path& home, const std::string& text) {
    std::filesystem::create_directories(home);
    std::ofstream(home / ".asoundrc") << text;
    snd_config_update_free_global();
}

}  // namespace tessaron::audio::host::testing
