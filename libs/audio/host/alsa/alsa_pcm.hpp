// Thin ownership and error helpers over libasound: an owned PCM handle, an ALSA error code as a
// layer error and the layer's sample formats in ALSA's terms.
#pragma once

#include "audio/host/host.hpp"

#include <alsa/asoundlib.h>

#include <expected>
#include <memory>
#include <optional>
#include <string>

namespace tessaron::audio::host {

struct AlsaPcmCloser {
    void operator()(snd_pcm_t* pcm) const { snd_pcm_close(pcm); }
};
using AlsaPcm = std::unique_ptr<snd_pcm_t, AlsaPcmCloser>;

struct AlsaHwParamsFree {
    void operator()(snd_pcm_hw_params_t* params) const { snd_pcm_hw_params_free(params); }
};
using AlsaHwParams = std::unique_ptr<snd_pcm_hw_params_t, AlsaHwParamsFree>;

// A negative ALSA return code as a layer error, with libasound's text as its message.
HostError alsa_error(int error);

snd_pcm_stream_t alsa_stream_of(Direction direction);

// The ALSA format that carries `format` in native byte order, for the formats the program converts.
std::optional<snd_pcm_format_t> alsa_format(SampleFormat format);

// Opens the PCM named `name` in `direction` without blocking on a busy device.
[[nodiscard]] std::expected<AlsaPcm, HostError> open_alsa_pcm(const std::string& name, Direction direction);

// The PCM's whole configuration space, or why it cannot be read.
[[nodiscard]] std::expected<AlsaHwParams, HostError> alsa_configuration_space(snd_pcm_t* pcm);

}  // namespace tessaron::audio::host
