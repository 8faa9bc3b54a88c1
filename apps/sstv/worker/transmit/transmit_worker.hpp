// The picture worker: sends one transmit frame in one SSTV mode — leader, picture, optional FSK ID
// and closing silence — into the playback ring on the thread "tessaron-sstv-transmit", reporting
// progress and failures only through the shared TransmitStatus.
#pragma once

#include "audio/playback.hpp"
#include "base/atomic_float.hpp"
#include "sstv/image/mode.hpp"
#include "sstv/image/picture.hpp"
#include "sstv_fskid/id.hpp"
#include "worker/transmit/transmit_status.hpp"

#include <atomic>
#include <memory>
#include <optional>
#include <string_view>

namespace tessaron::app {

inline constexpr std::string_view TRANSMIT_THREAD_NAME = "tessaron-sstv-transmit";

// The call sign sent as FSK ID after the picture, with an optional extension.
struct FskIdChoice {
    fskid::FskIdValue call;
    std::optional<fskid::FskIdExtension> extension;
};

// Everything the picture worker needs; it owns all of it.
struct TransmitJob {
    std::shared_ptr<TransmitStatusSlot> status;
    std::shared_ptr<std::atomic<bool>> stop;  // set by the application to end the worker
    audio::PlaybackWriter writer;             // carries the output rate
    sstv::TransmitFrame frame;
    std::shared_ptr<base::AtomicFloat> gain;  // the square of the transmit level
    sstv::SstvMode mode = sstv::SstvMode::Robot36;
    std::optional<FskIdChoice> fskid;
};

// Sends the frame: Sounding once the threshold is buffered, Written (after writer_closed) once all
// is in the ring, Stopped on the stop flag or a closed stream, Failed with the error otherwise.
// Dropping the job at the end drops the writer, which sets writer_closed. The worker's thread.
void transmit_picture(TransmitJob job);

}  // namespace tessaron::app
