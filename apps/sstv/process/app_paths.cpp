/*
 * Turns the user's environment into the fixed set of paths the program works with. A snapshot of
 * the variables gives the base directories, these lead to the desktop's "user-dirs.dirs" file and
 * so to the pictures folder, and both together give the settings, template, picture and log paths.
 * The steps pass plain values and keep no state, so a caller can fill in an Environment by hand
 * and get the same look-up. Nothing here creates a folder.
 */
#include "process/app_paths.hpp"

#include "sstv_template/regular_file.hpp"
#include "values/app_identity.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace tessaron::app {

namespace {

// Empty and unset become the same here, so later steps need to test only for a missing value.
std::optional<std::string> variable(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') {
        return std::nullopt;
    }
    return std::string(value);
}

std::optional<std::filesystem::path> home_from_user_database() {
    const long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when the system names no size; 1024 is then just a first try, as the loop
    // grows the buffer.
    std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 1024);
    while (true) {
        passwd entry{};
        passwd* found = nullptr;
        const int result = ::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found);
        // ERANGE means the entry did not fit, so the buffer doubles, for example from 1024 to
        // 2048, and the look-up starts afresh.
        if (result == ERANGE) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        // A user without an entry is no error to getpwuid_r: it returns 0 and leaves `found` null,
        // so both must be checked.
        if (result != 0 || found == nullptr || found->pw_dir == nullptr || *found->pw_dir == '\0') {
            return std::nullopt;
        }
        // pw_dir points into `buffer`, which ends with this function; the path takes its own copy
        // of the text.
        return std::filesystem::path(found->pw_dir);
    }
}

// An XDG variable counts only when it holds an absolute path.
std::optional<std::filesystem::path> absolute_path(const std::optional<std::string>& value) {
    if (value && std::filesystem::path(*value).is_absolute()) {
        return std::filesystem::path(*value);
    }
    return std::nullopt;
}

std::filesystem::path absolute_or(const std::optional<std::string>& value, std::filesystem::path fallback) {
    return absolute_path(value).value_or(std::move(fallback));
}

std::string_view trim_blanks(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    // For "  ab " the first kept index is 2 and the last is 3, which gives a length of 3 - 2 + 1 =
    // 2.
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The text between the double quotes of `value`, backslash escapes undone; none when unquoted.
std::optional<std::string> unquote(std::string_view value) {
    if (value.size() < 2 || value.front() != '"') {
        return std::nullopt;
    }
    std::string text;
    for (std::size_t i = 1; i < value.size(); ++i) {
        const char c = value[i];
        if (c == '"') {
            // Only blanks may follow the closing quote; with anything else there, even a comment,
            // the value counts as unreadable.
            return trim_blanks(value.substr(i + 1)).empty() ? std::optional(text) : std::nullopt;
        }
        if (c == '\\' && i + 1 < value.size()) {
            ++i;
        }
        text += value[i];
    }
    // The text ran out before a closing quote.
    return std::nullopt;
}

}  // namespace

Environment Environment::of_process() {
    return Environment{variable("HOME"), variable("XDG_CONFIG_HOME"), variable("XDG_DATA_HOME"),
                       variable("XDG_STATE_HOME")};
}

// Home is settled first because each of the other three directories falls back to a folder below
// it. The user database is asked only when HOME is missing.
std::optional<BaseDirectories> look_up_base_directories(const Environment& environment) {
    std::optional<std::filesystem::path> home;
    if (environment.home) {
        home = *environment.home;
    } else {
        home = home_from_user_database();
    }
    if (!home) {
        return std::nullopt;
    }
    BaseDirectories directories;
    directories.home = *home;
    directories.config = absolute_or(environment.xdg_config_home, *home / ".config");
    directories.data = absolute_or(environment.xdg_data_home, *home / ".local/share");
    directories.state = absolute_or(environment.xdg_state_home, *home / ".local/state");
    return directories;
}

std::optional<std::filesystem::path> pictures_entry(std::string_view file_text,
                                                    const std::filesystem::path& home) {
    constexpr std::string_view KEY = "XDG_PICTURES_DIR";
    constexpr std::string_view HOME_PREFIX = "$HOME/";
    std::optional<std::filesystem::path> entry;
    // The braces matter: with round ones this line would declare a function instead of a stream.
    std::istringstream lines{std::string(file_text)};
    for (std::string line; std::getline(lines, line);) {
        std::string_view rest = trim_blanks(line);
        if (!rest.starts_with(KEY)) {
            continue;
        }
        rest = trim_blanks(rest.substr(KEY.size()));
        // The key test above matches prefixes only. A longer name such as XDG_PICTURES_DIRECTORY
        // leaves "ECTORY=…" and is dropped here, while blanks around the equals sign are accepted.
        if (!rest.starts_with('=')) {
            continue;
        }
        const auto value = unquote(trim_blanks(rest.substr(1)));
        if (!value) {
            continue;
        }
        // As in a shell script, a later assignment replaces an earlier one.
        if (value->starts_with(HOME_PREFIX)) {
            const std::string_view below_home = std::string_view(*value).substr(HOME_PREFIX.size());
            // A bare "$HOME/" clears an entry found earlier, since the last assignment counts. A
            // value that is neither below "$HOME/" nor absolute leaves the earlier entry alone.
            entry = below_home.empty() ? std::nullopt : std::optional(home / below_home);
        } else if (value->starts_with('/')) {
            entry = std::filesystem::path(*value);
        }
    }
    return entry;
}

std::filesystem::path look_up_pictures_directory(const BaseDirectories& directories) {
    // Read only as a regular file, so a FIFO in its place cannot hold the start up.
    if (const auto bytes = tmpl::read_regular_file(directories.config / "user-dirs.dirs")) {
        // A missing file, a file without a usable entry and a folder that is switched off all end
        // in the same fallback below.
        if (auto entry = pictures_entry(std::string(bytes->begin(), bytes->end()), directories.home)) {
            return *entry;
        }
    }
    return directories.home / "Pictures";
}

AppPaths app_paths(const BaseDirectories& directories, const std::filesystem::path& pictures) {
    const std::filesystem::path config = directories.config / "tessaron" / "sstv";
    const std::filesystem::path data = directories.data / "tessaron" / "sstv";
    const std::filesystem::path folders = pictures / DISPLAY_NAME;
    std::string log_name(APPLICATION_ID);
    log_name += ".log";
    // The values are matched to the fields of AppPaths by position, and all have the same type, so
    // the compiler would not notice two of them swapped. Keep this order in step with the struct.
    return AppPaths{config / "config.toml",
                    data / "templates",
                    data / "assets",
                    folders / "Stocks",
                    folders / "Sent",
                    folders / "Received",
                    app_state_dir(directories) / "logs" / log_name};
}

std::filesystem::path app_state_dir(const BaseDirectories& directories) {
    return directories.state / "tessaron" / "sstv";
}

std::filesystem::path lock_file_path(const BaseDirectories& directories) {
    std::string name(APPLICATION_ID);
    name += ".lock";
    return app_state_dir(directories) / name;
}

}  // namespace tessaron::app
