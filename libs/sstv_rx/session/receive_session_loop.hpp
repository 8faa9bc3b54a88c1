// The body of the receive thread "tessaron-sstv-receive": drains the capture ring block by block,
// runs every block through the receive session and publishes a snapshot after each, discards the
// audio while a transmission holds reception, and starts over when the user asks.
#pragma once

#include "audio/capture.hpp"
#include "sstv_rx/session/receive_clock.hpp"
#include "sstv_rx/session/receive_controls.hpp"
#include "sstv_rx/session/receive_loop.hpp"
#include "sstv_rx/session/receive_session.hpp"
#include "sstv_rx/session/receive_snapshot.hpp"

#include <atomic>
#include <cstdint>

namespace tessaron::rx {

// Runs until `stop` is seen set, or returns at once after publishing the error when the session
// cannot be built for `rate`. Once `only_silence_left` is seen set (the capture has ended and what
// follows is silence), it also ends after a block that leaves the session awaiting no more audio
// (ReceiveLoop::awaits_audio). Every wait (stall, FSK ID wait, raster interval) is measured on
// `clock`; every failure and every picture thrown away is told to `log`. On the way out a finished
// picture not yet handed out is published in one last snapshot.
void receive_session_loop(audio::CaptureReader& reader, std::uint32_t rate, ReceiveStatusSlot& slot,
                          const std::atomic<bool>& stop, ReceiveControls& controls, ReceiveClock& clock,
                          const ReceiveLog& log, LiveRasters live_rasters = LiveRasters::Copied,
                          const std::atomic<bool>* only_silence_left = nullptr);

}  // namespace tessaron::rx
