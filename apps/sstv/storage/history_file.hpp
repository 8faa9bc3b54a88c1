// Putting a finished history file in place: the bytes go to a new temporary file in the same
// folder, which is renamed over the final name only once it is complete. A reader never sees half
// a picture, and a failed save leaves an earlier file of that name as it was.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>

namespace tessaron::app {

// Writes `bytes` as `path` (permissions 0666 before the umask), replacing a file of that name.
// On failure the temporary file is removed and the system's error text returned.
std::expected<void, std::string> replace_history_file(const std::filesystem::path& path,
                                                      std::span<const std::uint8_t> bytes);

}  // namespace tessaron::app
