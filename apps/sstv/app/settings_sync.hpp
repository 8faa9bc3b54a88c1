// Keeping config.toml in step with the App: the settings record read back from the App's fields,
// and the per-frame save of a record that differs from the one last saved. UI thread.
#pragma once

#include "storage/settings.hpp"

namespace tessaron::app {

class App;

// The App's current settings: its settings record with the language, the labels of the selected
// devices and the file names of the selected library entries as they are now.
Settings collect_settings(const App& app);

// Writes the App's settings into config.toml, replacing the file atomically, when they differ
// from the last saved ones; the record is then the last saved one whether or not the write
// succeeded (a failure shows through the store's error). Returns whether a save was attempted.
bool save_changed_settings(App& app);

}  // namespace tessaron::app
