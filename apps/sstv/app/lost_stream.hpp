// What a stream stopped by its device leaves behind: the log line, the devices Retry looks for
// again, the device lists re-read and the record the device-lost dialog shows. UI thread.
#pragma once

#include "audio/device_lost.hpp"

#include <cstdint>

namespace tessaron::app {

class App;

enum class LostStream : std::uint8_t {
    Capture,  // reception stopped
    Output,   // a transmission or tone stopped
};

// Logs "capture stopped: {}" or "playback stopped: {}" with the record's text and opens the dialog
// on the record. A lost output stays the record shown while the dialog is open: a stopped
// transmission is the news the user has to see.
void report_lost_stream(App& app, LostStream stream, audio::DeviceLost lost);

}  // namespace tessaron::app
