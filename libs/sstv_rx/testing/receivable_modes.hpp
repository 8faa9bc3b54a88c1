// Test support: every mode the receiver decodes, in catalogue order, for tests that run a table
// over all of them.
#pragma once

#include <cstddef>
#include <vector>

#include "sstv/image/mode.hpp"

namespace tessaron::rx::test {

inline std::vector<sstv::SstvMode> receivable_modes() {
    std::vector<sstv::SstvMode> modes;
    for (std::size_t i = 0; i < sstv::MODE_COUNT; ++i) {
        if (sstv::RASTER_MODES.contains(*sstv::mode_from_index(i))) {
            modes.push_back(*sstv::mode_from_index(i));
        }
    }
    return modes;
}

}  // namespace tessaron::rx::test
