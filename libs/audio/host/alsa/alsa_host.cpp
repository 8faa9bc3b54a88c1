/*
 * Turns libasound's configuration and device hints into devices. A listing walks the hints, while
 * a lookup starts from a PCM name and uses the hints only to find its description. Both ask
 * PulsePluginGuard before probe_alsa_device may open anything. The configuration is loaded when
 * the host is created, and plugin_type brings it up to date before each search.
 */
#include "audio/host/alsa/alsa_host.hpp"

#include "audio/host/alsa/alsa_device.hpp"
#include "audio/host/alsa/alsa_pcm.hpp"
#include "audio/host/sound_library_messages.hpp"

#include <cstdlib>
#include <optional>
#include <string>

namespace tessaron::audio::host {
namespace {

constexpr const char* DEFAULT_PCM = "default";

struct PcmHint {
    std::string name;
    std::optional<std::string> description;
    std::optional<std::string> ioid;
};

// One field of a hint, which libasound allocates for us to free.
std::optional<std::string> hint_field(const void* hint, const char* field) {
    char* value = snd_device_name_get_hint(hint, field);
    if (value == nullptr) {
        return std::nullopt;
    }
    std::string text(value);
    std::free(value);
    return text;
}

[[nodiscard]] std::expected<std::vector<PcmHint>, HostError> pcm_hints() {
    void** hints = nullptr;
    if (const int listed = snd_device_name_hint(-1, "pcm", &hints); listed < 0) {
        return std::unexpected(alsa_error(listed));
    }
    std::vector<PcmHint> found;
    // The list ends with a null pointer. A hint without a NAME is skipped, since there would be
    // nothing to open it by, while an absent DESC or IOID is kept as an empty optional.
    for (void** hint = hints; *hint != nullptr; ++hint) {
        auto name = hint_field(*hint, "NAME");
        if (name) {
            found.push_back({std::move(*name), hint_field(*hint, "DESC"), hint_field(*hint, "IOID")});
        }
    }
    // Every field was copied into a string above, so the list can be freed before the result is
    // returned.
    snd_device_name_free_hint(hints);
    return found;
}

// The plugin type the configuration gives `pcm` ("hw", "pulse", ...), when it gives one.
std::optional<std::string> plugin_type(const std::string& pcm) {
    snd_config_t* definition = nullptr;
    if (snd_config_update() < 0 ||
        snd_config_search_definition(snd_config, "pcm", pcm.c_str(), &definition) < 0) {
        return std::nullopt;
    }
    std::optional<std::string> type;
    snd_config_t* node = nullptr;
    const char* text = nullptr;
    if (snd_config_search(definition, "type", &node) >= 0 && snd_config_get_string(node, &text) >= 0) {
        // The text belongs to the definition's node, so it is copied before snd_config_delete
        // frees the definition.
        type = text;
    }
    snd_config_delete(definition);
    return type;
}

// Opening a PCM of the PulseAudio plugin while no server answers would have libpulse start one,
// so such a PCM is not probed then. The server is asked once per guard, and never spawned.
class PulsePluginGuard {
  public:
    // Only a reference to the probe is kept, so the probe must outlive the guard.
    explicit PulsePluginGuard(const PulseServerProbe& server_answers) : m_probe(server_answers) {}

    bool may_open(const std::string& pcm) {
        // A PCM whose type cannot be found compares unequal to "pulse" and may be opened without
        // asking the server.
        if (plugin_type(pcm) != "pulse") {
            return true;
        }
        if (!m_asked) {
            m_server_answers = m_probe();
            m_asked = true;
        }
        return m_server_answers;
    }

  private:
    const PulseServerProbe& m_probe;
    bool m_asked = false;
    bool m_server_answers = false;
};

// `pcm` probed in both directions, described by its hint when it has one.
std::unique_ptr<Device> device_named(const std::string& pcm, const PulseServerProbe& pulse_server_answers) {
    if (!PulsePluginGuard(pulse_server_answers).may_open(pcm)) {
        return nullptr;
    }
    std::optional<std::string> description;
    // Unreadable hints cost only the description here: the PCM is still probed, whereas devices()
    // returns the error.
    if (auto hints = pcm_hints()) {
        for (PcmHint& hint : *hints) {
            if (hint.name == pcm) {
                description = std::move(hint.description);
                break;
            }
        }
    }
    // Without an IOID both directions are tried, even when the matching hint names just one.
    auto info = probe_alsa_device(pcm, std::move(description), std::nullopt);
    if (!info) {
        return nullptr;
    }
    return std::make_unique<AlsaDevice>(std::move(*info));
}

}  // namespace

std::expected<std::unique_ptr<AlsaHost>, HostError> AlsaHost::create(PulseServerProbe pulse_server_answers) {
    // The handlers go in before the configuration is loaded, so that messages from the loading
    // itself reach them.
    install_sound_library_handlers();
    if (const int loaded = snd_config_update(); loaded < 0) {
        return std::unexpected(
            HostError{StreamFaultKind::HostNotAvailable, std::string(snd_strerror(loaded))});
    }
    return std::unique_ptr<AlsaHost>(new AlsaHost(std::move(pulse_server_answers)));
}

std::expected<std::vector<std::unique_ptr<Device>>, HostError> AlsaHost::devices() const {
    auto hints = pcm_hints();
    if (!hints) {
        return std::unexpected(hints.error());
    }
    std::vector<std::unique_ptr<Device>> devices;
    PulsePluginGuard guard(m_pulse_server_answers);
    for (PcmHint& hint : *hints) {
        // The name has to be checked before the probe below, which moves it out of the hint.
        if (!guard.may_open(hint.name)) {
            continue;
        }
        if (auto info = probe_alsa_device(std::move(hint.name), std::move(hint.description), hint.ioid)) {
            devices.push_back(std::make_unique<AlsaDevice>(std::move(*info)));
        }
    }
    return devices;
}

std::expected<std::unique_ptr<Device>, HostError> AlsaHost::default_device(Direction direction) const {
    std::unique_ptr<Device> device = device_named(DEFAULT_PCM, m_pulse_server_answers);
    // The PCM may have opened in the other direction only, for example a playback-only default
    // asked for as input; that counts as no default device.
    if (!device || !device->supports(direction)) {
        return std::unexpected(HostError{StreamFaultKind::DeviceNotAvailable, std::nullopt});
    }
    return device;
}

std::unique_ptr<Device> AlsaHost::find_device(const DeviceId& id) const {
    if (id.host_kind != HostKind::Alsa) {
        return nullptr;
    }
    return device_named(id.id, m_pulse_server_answers);
}

}  // namespace tessaron::audio::host
