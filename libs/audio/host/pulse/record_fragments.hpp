// How a PulseAudio record stream's fragments are handed on: pa_stream_peek gives data, or a hole
// (a length without data) where the server lost audio. A hole is passed on as lost samples, never
// skipped: skipping would shift every later sample position without a word to the receiver.
#pragma once

#include <cstddef>

namespace tessaron::audio::host {

// Takes every fragment `peek` offers (0 and a length while there is one), hands it to `on_data`
// (pointer, bytes) or to `on_hole` (bytes), and releases it with `drop`. Under the loop's lock.
template <class Peek, class Drop, class OnData, class OnHole>
void drain_record_fragments(Peek&& peek, Drop&& drop, OnData&& on_data, OnHole&& on_hole) {
    const void* data = nullptr;
    std::size_t bytes = 0;
    while (peek(&data, &bytes) == 0 && bytes > 0) {
        if (data != nullptr) {
            on_data(data, bytes);
        } else {
            on_hole(bytes);
        }
        drop();
    }
}

}  // namespace tessaron::audio::host
