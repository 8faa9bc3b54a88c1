// What the user asked of the App in one frame, as the views hand it back: one small record per
// kind of request, applied in the order given by apply_action after the window is drawn. The
// views only read the App; everything they change reaches it as one of these.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "shell/i18n/language.hpp"
#include "sstv/image/mode.hpp"
#include "storage/history_format.hpp"
#include "values/folder_kind.hpp"
#include "values/tab.hpp"

namespace tessaron::app {

struct PreviewRaster;

// What the requests that carry nothing derive from: all of one kind compare equal.
struct NoPayload {
    friend bool operator==(const NoPayload&, const NoPayload&) = default;
};

// The menu's requests, a device sub-menu's opening included.
struct SelectInputDevice {
    std::string label;
    friend bool operator==(const SelectInputDevice&, const SelectInputDevice&) = default;
};
struct SelectOutputDevice {
    std::string label;
    friend bool operator==(const SelectOutputDevice&, const SelectOutputDevice&) = default;
};
struct SetLanguage {
    shell::Language language;
    friend bool operator==(const SetLanguage&, const SetLanguage&) = default;
};
struct OpenStationDialog : NoPayload {};
struct OpenVariablesDialog : NoPayload {};
struct ToggleSendFskid : NoPayload {};
struct ToggleContestMode : NoPayload {};
struct ToggleVisRestart : NoPayload {};
struct ToggleVisStrict : NoPayload {};
struct WriteDefaultScript : NoPayload {};
struct WriteDefaultBandPlan : NoPayload {};
struct ToggleAutoHistory : NoPayload {};
struct SetHistoryFormat {
    HistoryFormat format;
    friend bool operator==(const SetHistoryFormat&, const SetHistoryFormat&) = default;
};
struct OpenManual : NoPayload {};
struct ZoomIn : NoPayload {};
struct ZoomOut : NoPayload {};
struct ZoomReset : NoPayload {};
// Also the library headers' open-folder buttons.
struct OpenFolder {
    FolderKind folder;
    friend bool operator==(const OpenFolder&, const OpenFolder&) = default;
};
struct Quit : NoPayload {};
// A device sub-menu opened: devices come and go while the program runs.
struct RefreshAudioDevices : NoPayload {};

// The side panel's first block.
struct SelectTab {
    Tab tab;
    friend bool operator==(const SelectTab&, const SelectTab&) = default;
};
struct SetAutoVis {
    bool on;
    friend bool operator==(const SetAutoVis&, const SetAutoVis&) = default;
};
struct SetRxMode {
    sstv::SstvMode mode;
    friend bool operator==(const SetRxMode&, const SetRxMode&) = default;
};
struct SetTxMode {
    sstv::SstvMode mode;
    friend bool operator==(const SetTxMode&, const SetTxMode&) = default;
};
enum class DspSwitch : std::uint8_t { Afc = 0, Lms = 1, Slant = 2 };
struct ToggleDspSwitch {
    DspSwitch which;
    friend bool operator==(const ToggleDspSwitch&, const ToggleDspSwitch&) = default;
};
struct SetVolume {
    float level;  // 0 to 1
    friend bool operator==(const SetVolume&, const SetVolume&) = default;
};
struct ResetReception : NoPayload {};
struct PressTransmit : NoPayload {};
struct PressTone : NoPayload {};

// The radio block.
struct ToggleRigControl : NoPayload {};
struct ReconnectRig : NoPayload {};
struct ChooseBand {
    std::size_t index;  // into the band plan
    friend bool operator==(const ChooseBand&, const ChooseBand&) = default;
};
struct StepFrequency {
    std::int64_t direction;  // -1 or +1
    friend bool operator==(const StepFrequency&, const StepFrequency&) = default;
};

// The QSO block.
enum class QsoField : std::uint8_t { ContactCallsign, ReportReceived, ReportSent, Number };
struct EditQsoText {
    QsoField field;
    std::string text;
    friend bool operator==(const EditQsoText&, const EditQsoText&) = default;
};
// A QSO field lost focus.
struct TidyQsoTexts : NoPayload {};
struct IncrementQsoNumber : NoPayload {};
struct ResetQsoNumber : NoPayload {};

// The station dialog.
enum class StationField : std::uint8_t { Callsign, Qth, Grid };
struct EditStationField {
    StationField field;
    std::string text;
    friend bool operator==(const EditStationField&, const EditStationField&) = default;
};
// A station field lost focus.
struct TidyStationFields : NoPayload {};
struct CloseStationDialog : NoPayload {};

// The template-variables dialog: its rows as edited, kept until the dialog opens again.
using VariableRows = std::vector<std::pair<std::string, std::string>>;
struct EditVariableRows {
    VariableRows rows;
    friend bool operator==(const EditVariableRows&, const EditVariableRows&) = default;
};
// A name was left, a value changed or a row was removed.
struct ApplyVariableRows : NoPayload {};
struct CloseVariablesDialog : NoPayload {};

// The device-lost dialog.
struct RetryLostDevices : NoPayload {};
struct DismissDeviceLost : NoPayload {};

// The library panel.
struct RefreshLibraries : NoPayload {};
struct SelectTemplate {
    std::size_t index;
    friend bool operator==(const SelectTemplate&, const SelectTemplate&) = default;
};
struct SelectStock {
    std::size_t index;
    friend bool operator==(const SelectStock&, const SelectStock&) = default;
};

// The picture view made or refreshed the tab's texture (the window's id, none when it could not
// be made) from `pixels`, the buffer its slot held when drawn. A slot replaced since, by a mode
// chosen in the same frame, keeps waiting for its own upload.
struct PreviewUploaded {
    Tab tab;
    std::optional<std::uintptr_t> texture;
    std::shared_ptr<const PreviewRaster> pixels;
    friend bool operator==(const PreviewUploaded&, const PreviewUploaded&) = default;
};

using AppAction =
    std::variant<SelectInputDevice, SelectOutputDevice, SetLanguage, OpenStationDialog, OpenVariablesDialog,
                 ToggleSendFskid, ToggleContestMode, ToggleVisRestart, ToggleVisStrict, WriteDefaultScript,
                 WriteDefaultBandPlan, ToggleAutoHistory, SetHistoryFormat, OpenManual, ZoomIn, ZoomOut,
                 ZoomReset, OpenFolder, Quit, RefreshAudioDevices, SelectTab, SetAutoVis, SetRxMode,
                 SetTxMode, ToggleDspSwitch, SetVolume, ResetReception, PressTransmit, PressTone,
                 ToggleRigControl, ReconnectRig, ChooseBand, StepFrequency, EditQsoText, TidyQsoTexts,
                 IncrementQsoNumber, ResetQsoNumber, EditStationField, TidyStationFields, CloseStationDialog,
                 EditVariableRows, ApplyVariableRows, CloseVariablesDialog, RetryLostDevices,
                 DismissDeviceLost, RefreshLibraries, SelectTemplate, SelectStock, PreviewUploaded>;

// The menu's kinds are the first in the list.
inline constexpr std::size_t MENU_ACTION_KINDS = 20;
static_assert(
    std::is_same_v<std::variant_alternative_t<MENU_ACTION_KINDS - 1, AppAction>, RefreshAudioDevices>);

// One frame's requests, in the order the views made them.
using AppActions = std::vector<AppAction>;

}  // namespace tessaron::app
