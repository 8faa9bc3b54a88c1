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

// A temporary HOME for a scope, whose ALSA configuration adds only what the test writes to the
// system's, and in which no sound server answers: the PulseAudio plugin finds none, and never one
// of the machine.
class PrivateAlsa {
  public:
    PrivateAlsa() {
        m_environment.set("HOME", home().string());
        m_environment.set("XDG_CONFIG_HOME", (home() / ".config").string());
        m_environment.set("XDG_RUNTIME_DIR", folder().string());
        m_environment.set("PULSE_SERVER", "unix:" + (folder() / "no-server").string());
        use_alsa_config(home(), "");
    }

    // The scope's own folder, for the files its PCMs read and write; empty when it could not be made.
    const std::filesystem::path& folder() const { return m_directory.path(); }
    std::filesystem::path home() const { return folder() / "home"; }

    void write_config(const std::string& text) const { use_alsa_config(home(), text); }

  private:
    TemporaryDirectory m_directory;
    ScopedEnvironment m_environment;
};

}  // namespace tessaron::audio::host::testing
