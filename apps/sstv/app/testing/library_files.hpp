// Test support: templates and stock pictures written into a harness's folders before its App
// starts, so that its first selections exist and every compose request counts a generation.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "app/testing/app_harness.hpp"
#include "sstv_template/testing/picture_files.hpp"

namespace tessaron::app::testing {

inline void write_library_files(const AppHarness& harness, std::initializer_list<std::string_view> templates,
                                std::initializer_list<std::string_view> stocks) {
    for (std::string_view name : templates) {
        write_file(harness.paths.templates_dir / name, "");
    }
    for (std::string_view name : stocks) {
        tmpl::testing::write_file(harness.paths.stocks_dir / name,
                                  tmpl::testing::png_file(8, 6, [](auto, auto) {
                                      return std::array<std::uint8_t, 4>{10, 20, 30, 255};
                                  }));
    }
}

}  // namespace tessaron::app::testing
