/*
 * Builds a settings record from the App's live fields and saves it when it differs from the last
 * one. The comparison uses the collected record, so a new device, language or library selection
 * counts as a change too.
 */
#include "app/settings_sync.hpp"

#include "app/app.hpp"
#include "storage/settings_writer.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace tessaron::app {
namespace {

std::optional<std::string> selected_name(const std::vector<tmpl::LibraryEntry>& list,
                                         const std::optional<std::size_t>& selection) {
    // A selection past the end of the list counts as none.
    if (!selection || *selection >= list.size()) {
        return std::nullopt;
    }
    return list[*selection].path.filename().native();
}

std::optional<std::string> label_of(const std::optional<audio::AudioDevice>& device) {
    if (!device) {
        return std::nullopt;
    }
    return device->label;
}

}  // namespace

Settings collect_settings(const App& app) {
    Settings settings = app.settings;
    settings.language = app.localizer.language();
    settings.input_device = label_of(app.audio_state.selected_input);
    settings.output_device = label_of(app.audio_state.selected_output);
    settings.template_name = selected_name(app.library.template_list, app.library.template_selection);
    settings.stock = selected_name(app.library.stock_list, app.library.stock_selection);
    return settings;
}

bool save_changed_settings(App& app) {
    Settings current = collect_settings(app);
    if (current == app.last_saved) {
        return false;
    }
    save_settings(app.config, current);
    // Set even after a failed write, so the same record is not tried again in every frame; the
    // next change is.
    app.last_saved = std::move(current);
    return true;
}

}  // namespace tessaron::app
