// The receive settings the user chooses, and the controls through which the application shares them
// with the receive thread: plain atomics, written by the UI thread and read by the receive thread
// afresh for every block without ordering.
#pragma once

#include "sstv_rx/front_end/sync/mode_selection.hpp"

#include <atomic>

namespace tessaron::rx {

struct ReceiveSettings {
    // What may start a picture without a VIS header; VIS headers only until the user's choice is
    // written by the first frame.
    rx::ModeSelection mode = rx::ModeSelection::vis_only();
    bool slant = false;        // slant correction, read when a picture starts
    bool vis_restart = false;  // a VIS header cuts the picture under way off
    bool vis_strict = false;   // a VIS header needs 100 ms of leader

    friend bool operator==(const ReceiveSettings&, const ReceiveSettings&) = default;
};

struct ReceiveControls {
    explicit ReceiveControls(const ReceiveSettings& start, bool held = false)
        : hold(held),
          mode(start.mode),
          slant(start.slant),
          vis_restart(start.vis_restart),
          vis_strict(start.vis_strict) {}

    // The settings as the application left them.
    ReceiveSettings settings() const {
        return {
            .mode = mode.load(std::memory_order_relaxed),
            .slant = slant.load(std::memory_order_relaxed),
            .vis_restart = vis_restart.load(std::memory_order_relaxed),
            .vis_strict = vis_strict.load(std::memory_order_relaxed),
        };
    }

    std::atomic<bool> hold;  // set while a transmission or tone is under way: the audio is discarded
    // Throw the picture in progress away and start over; the thread takes it with a swap to false.
    std::atomic<bool> reset{false};
    std::atomic<rx::ModeSelection> mode;
    std::atomic<bool> slant;
    std::atomic<bool> vis_restart;
    std::atomic<bool> vis_strict;
};

}  // namespace tessaron::rx
