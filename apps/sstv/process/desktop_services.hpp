// The App's contact with the desktop: the file manager and the browser, reached through the
// desktop opener "xdg-open", whose own outcome the program never waits for.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string_view>

#include "process/child_reaper.hpp"
#include "process/io_error.hpp"

namespace tessaron::app {

// What the program is doing, for a desktop that can show it.
enum class Activity : std::uint8_t { Idle = 0, Receiving = 1, Sending = 2 };

class DesktopServices {
  public:
    virtual ~DesktopServices() = default;

    // Called by the frame loop whenever the activity changes. UI thread.
    virtual void set_activity(Activity activity) = 0;
    // Opens a folder or file in the desktop's file manager. UI thread.
    [[nodiscard]] virtual std::expected<void, IoError> open_path(const std::filesystem::path& path) = 0;
    // Opens a web address in the desktop's browser. UI thread.
    [[nodiscard]] virtual std::expected<void, IoError> open_address(std::string_view address) = 0;
};

// The desktop implementation: both openers run open_with_desktop with its own reaper, which is
// dropped with it; the activity is not shown.
class SystemDesktop final : public DesktopServices {
  public:
    void set_activity(Activity) override {}
    [[nodiscard]] std::expected<void, IoError> open_path(const std::filesystem::path& path) override;
    [[nodiscard]] std::expected<void, IoError> open_address(std::string_view address) override;

  private:
    ChildReaper m_reaper;
};

// Starts "xdg-open" from the search path with `argument` as its one argument and its standard
// streams on /dev/null, and hands the child to `reaper`. The error is the failure to start it;
// what the opener itself achieves is never observed. The reaper's owner's thread.
[[nodiscard]] std::expected<void, IoError> open_with_desktop(std::string_view argument, ChildReaper& reaper);

}  // namespace tessaron::app
