/*
 * Wraps libasound's C calls so that a failure comes back as a HostError and a handle or parameter
 * block comes back with an owner. The handle from open_alsa_pcm is what alsa_configuration_space
 * reads its parameters from.
 */
#include "audio/host/alsa/alsa_pcm.hpp"

#include "audio/host/sound_library_messages.hpp"

#include <cerrno>

namespace tessaron::audio::host {
namespace {

// Takes the code as libasound returns it: -EBUSY is negated to EBUSY and gives DeviceBusy. A code
// without a case becomes UnclassifiedBackend, and alsa_error still adds its text.
StreamFaultKind fault_kind_of(int error) {
    switch (-error) {
        case EBUSY:
        case EAGAIN:
            return StreamFaultKind::DeviceBusy;
        case ENOENT:
        case ENODEV:
        case ENXIO:
            return StreamFaultKind::DeviceNotAvailable;
        case EACCES:
        case EPERM:
            return StreamFaultKind::PermissionDenied;
        case EINVAL:
            return StreamFaultKind::InvalidArgument;
        case ENOMEM:
        case EMFILE:
        case ENFILE:
            return StreamFaultKind::ResourceLimit;
        case ENOSYS:
        case ENOTSUP:
            return StreamFaultKind::OperationNotSupported;
        case EPIPE:
            return StreamFaultKind::BufferXrun;
        default:
            return StreamFaultKind::UnclassifiedBackend;
    }
}

}  // namespace

HostError alsa_error(int error) {
    return HostError{fault_kind_of(error), std::string(snd_strerror(error))};
}

snd_pcm_stream_t alsa_stream_of(Direction direction) {
    return direction == Direction::Input ? SND_PCM_STREAM_CAPTURE : SND_PCM_STREAM_PLAYBACK;
}

std::optional<snd_pcm_format_t> alsa_format(SampleFormat format) {
    switch (format) {
        case SampleFormat::I16:
            return SND_PCM_FORMAT_S16;
        case SampleFormat::U16:
            return SND_PCM_FORMAT_U16;
        case SampleFormat::I32:
            return SND_PCM_FORMAT_S32;
        case SampleFormat::F32:
            return SND_PCM_FORMAT_FLOAT;
        // Callers must test for the empty result before dereferencing it, as AlsaStream::open does
        // ahead of configure.
        default:
            return std::nullopt;
    }
}

std::expected<AlsaPcm, HostError> open_alsa_pcm(const std::string& name, Direction direction) {
    install_sound_library_handlers();
    snd_pcm_t* pcm = nullptr;
    // The non-blocking mode stays with the handle, so later reads and writes return -EAGAIN where
    // they would otherwise wait; the stream's thread then polls.
    const int opened = snd_pcm_open(&pcm, name.c_str(), alsa_stream_of(direction), SND_PCM_NONBLOCK);
    if (opened < 0) {
        return std::unexpected(alsa_error(opened));
    }
    return AlsaPcm(pcm);
}

std::expected<AlsaHwParams, HostError> alsa_configuration_space(snd_pcm_t* pcm) {
    snd_pcm_hw_params_t* raw = nullptr;
    if (const int allocated = snd_pcm_hw_params_malloc(&raw); allocated < 0) {
        return std::unexpected(alsa_error(allocated));
    }
    // Owned before the next call, so that the block is freed when reading the space fails.
    AlsaHwParams params(raw);
    if (const int read = snd_pcm_hw_params_any(pcm, params.get()); read < 0) {
        return std::unexpected(alsa_error(read));
    }
    return params;
}

}  // namespace tessaron::audio::host
