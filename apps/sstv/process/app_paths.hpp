// Where the program keeps its files: the XDG base directories of the user, the pictures folder
// from "user-dirs.dirs", and the seven paths that start-up fixes from them.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "process/io_error.hpp"

namespace tessaron::app {

// The environment variables the look-up reads; an empty value counts as unset.
struct Environment {
    std::optional<std::string> home;
    std::optional<std::string> xdg_config_home;
    std::optional<std::string> xdg_data_home;
    std::optional<std::string> xdg_state_home;

    // The variables of this process. Any thread, as long as nobody changes the environment.
    static Environment of_process();
};

struct BaseDirectories {
    std::filesystem::path home;
    std::filesystem::path config;
    std::filesystem::path data;
    std::filesystem::path state;
};

// The base directories: `home` from HOME, else the user database; each XDG_*_HOME only when it
// is absolute. None without a home directory.
std::optional<BaseDirectories> look_up_base_directories(const Environment& environment);

// The PICTURES entry of the text of a "user-dirs.dirs" file: "$HOME/…" or "/…", with backslash
// escapes undone. None when there is no such entry, or it is a bare "$HOME/" (the folder is off).
std::optional<std::filesystem::path> pictures_entry(std::string_view file_text,
                                                    const std::filesystem::path& home);

// The pictures folder: the entry of <config>/"user-dirs.dirs", else <home>/"Pictures".
std::filesystem::path look_up_pictures_directory(const BaseDirectories& directories);

struct AppPaths {
    std::filesystem::path config_file;
    std::filesystem::path templates_dir;
    std::filesystem::path assets_dir;
    std::filesystem::path stocks_dir;
    std::filesystem::path sent_dir;
    std::filesystem::path received_dir;
    std::filesystem::path log_file;
};

AppPaths app_paths(const BaseDirectories& directories, const std::filesystem::path& pictures);

// The program's own state folder, <state>/"tessaron"/"sstv": the one that holds the "logs" folder.
std::filesystem::path app_state_dir(const BaseDirectories& directories);

// The single-instance lock file, "tessaron-sstv.lock" in the program's state folder. It lies
// with the files it guards and belongs to the user alone: a folder that other users can write
// (TMPDIR, "/tmp") would let them hold it, and one that depends on the session (XDG_RUNTIME_DIR)
// would let two programs on one home miss each other.
std::filesystem::path lock_file_path(const BaseDirectories& directories);

}  // namespace tessaron::app
