// What a clicked menu item, or a device sub-menu as it opens, asks of the App: one of 20 kinds,
// numbered as listed, two with a device label, three with a one-byte choice. The menu bar is the
// only producer; the frame update applies it after the window is drawn.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "process/desktop_actions.hpp"
#include "shell/i18n/language.hpp"
#include "storage/history_format.hpp"

namespace tessaron::app {

enum class AppActionKind : std::uint8_t {
    SelectInputDevice = 0,   // device label
    SelectOutputDevice = 1,  // device label
    SetLanguage = 2,         // Language
    OpenStationDialog = 3,
    OpenVariablesDialog = 4,
    ToggleSendFskid = 5,
    ToggleContestMode = 6,
    ToggleVisRestart = 7,
    ToggleVisStrict = 8,
    WriteDefaultScript = 9,
    WriteDefaultBandPlan = 10,
    ToggleAutoHistory = 11,
    SetHistoryFormat = 12,  // HistoryFormat
    OpenManual = 13,
    ZoomIn = 14,
    ZoomOut = 15,
    ZoomReset = 16,
    OpenFolder = 17,  // FolderKind
    Quit = 18,
    RefreshAudioDevices = 19,  // a device sub-menu opened: devices come and go while the program runs
};

inline constexpr int APP_ACTION_KINDS = 20;

struct AppAction {
    AppActionKind kind = AppActionKind::Quit;
    // The kind's payload; none for the kinds that carry nothing.
    std::variant<std::monostate, std::string, shell::Language, HistoryFormat, FolderKind> payload;

    static AppAction select_input_device(std::string label) {
        return {AppActionKind::SelectInputDevice, std::move(label)};
    }
    static AppAction select_output_device(std::string label) {
        return {AppActionKind::SelectOutputDevice, std::move(label)};
    }
    static AppAction set_language(shell::Language language) { return {AppActionKind::SetLanguage, language}; }
    static AppAction set_history_format(HistoryFormat format) {
        return {AppActionKind::SetHistoryFormat, format};
    }
    static AppAction open_folder(FolderKind folder) { return {AppActionKind::OpenFolder, folder}; }
    // A kind without payload.
    static AppAction plain(AppActionKind kind) { return {kind, std::monostate{}}; }

    friend bool operator==(const AppAction&, const AppAction&) = default;
};

}  // namespace tessaron::app
