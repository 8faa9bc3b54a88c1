// What the device-lost dialog's buttons do: reopen what stopped, or dismiss the report. UI thread.
#pragma once

namespace tessaron::app {

class App;

// Re-reads the devices, selects the lost ones again where they are back, starts reception on
// the selected input when capture was lost, and opens (and drops) a stream on the selected
// output when the output was lost; what is open again stays open, so a second retry does not
// restart it. The report is emptied once everything lost is open again.
void retry_lost_devices(App& app);

// Empties the report and forgets what was lost.
void dismiss_device_lost(App& app);

}  // namespace tessaron::app
