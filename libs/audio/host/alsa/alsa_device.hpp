// One ALSA PCM as a device of the sound layer: named by its device hint's description, identified
// by its PCM name, and asked for its configurations by opening it afresh each time.
#pragma once

#include "audio/host/alsa/alsa_pcm.hpp"
#include "audio/host/host.hpp"

#include <optional>
#include <string>

namespace tessaron::audio::host {

// The most channel counts listed per format: plugins accept almost any count, cards a few.
inline constexpr std::uint16_t ALSA_MAX_LISTED_CHANNELS = 32;

struct AlsaDeviceInfo {
    std::string pcm;                         // the PCM name, the device's id
    std::optional<std::string> description;  // the hint's description, possibly not UTF-8
    bool input = false;
    bool output = false;
    bool clocked = true;  // false for the null plugin, which never waits for a sample
};

// The device for `pcm` when it opens in at least one direction that `ioid` (the hint's "Input",
// "Output", or absent for both) allows; nothing otherwise.
std::optional<AlsaDeviceInfo> probe_alsa_device(std::string pcm, std::optional<std::string> description,
                                                const std::optional<std::string>& ioid);

// The first line of a hint's description: up to a line feed, without a carriage return before it.
std::string first_description_line(const std::string& description);

class AlsaDevice : public Device {
  public:
    explicit AlsaDevice(AlsaDeviceInfo info) : m_info(std::move(info)) {}

    [[nodiscard]] std::expected<DeviceId, HostError> id() const override;
    // The first line of the hint's description, else the PCM name; the PCM name as driver text.
    [[nodiscard]] std::expected<DeviceDescription, HostError> description() const override;
    bool supports(Direction direction) const override;
    bool has_clock() const override { return m_info.clocked; }
    // The first of I16, I32, F32 and U16 the PCM takes, two channels where it can (else the
    // nearest count), and the rate nearest 48,000 Hz.
    [[nodiscard]] std::expected<StreamConfig, HostError> default_config(Direction direction) const override;
    // Per format the program converts (I16, I32, U16, F32) and per channel count up to
    // ALSA_MAX_LISTED_CHANNELS: the PCM's rate range and its period-size range as buffer sizes.
    [[nodiscard]] std::expected<std::vector<SupportedStreamConfigRange>, HostError> supported_configs(
        Direction direction) const override;
    [[nodiscard]] std::expected<std::unique_ptr<Stream>, HostError> build_input_stream(
        const StreamSettings& settings, InputDataCallback on_data, ErrorCallback on_error) const override;
    [[nodiscard]] std::expected<std::unique_ptr<Stream>, HostError> build_output_stream(
        const StreamSettings& settings, OutputDataCallback on_data, ErrorCallback on_error) const override;

  private:
    struct OpenedSpace {
        AlsaPcm pcm;
        AlsaHwParams space;
    };
    // The PCM opened in `direction` with its whole configuration space.
    [[nodiscard]] std::expected<OpenedSpace, HostError> open_space(Direction direction) const;

    AlsaDeviceInfo m_info;
};

}  // namespace tessaron::audio::host
