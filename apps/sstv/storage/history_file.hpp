// Putting a finished history file in place: the bytes go to a new temporary file in the same
// folder, which takes its final name only once it is complete. A reader never sees half a picture,
// and no earlier picture is ever replaced: a taken name gets a counter.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "storage/history_error.hpp"

namespace tessaron::app {

// Writes `bytes` (permissions 0666 before the umask) into `directory` as `name`, or, when that
// name is taken, as the first free one of "{stem}-2{extension}", "{stem}-3{extension}" and so on,
// and returns the path used. On failure the temporary file is removed and the system's error, or
// every name being taken, returned.
[[nodiscard]] std::expected<std::filesystem::path, HistoryError> write_new_history_file(
    const std::filesystem::path& directory, std::string_view name, std::span<const std::uint8_t> bytes);

}  // namespace tessaron::app
