// The step of every frame in which the UI thread collects what the workers published and hands
// the UI's wishes back: lost devices, receive snapshots and finished pictures, history writers,
// library listings, FSK IDs, receive controls, the rig worker, compose results, the transmission,
// the clock and radio recompositions and the desktop activity. Never waits for a worker.
#pragma once

namespace tessaron::app {

class App;

// Runs the fifteen steps in order. UI thread.
void pump_workers(App& app);

}  // namespace tessaron::app
