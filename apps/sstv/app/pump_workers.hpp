// The step of every frame in which the UI thread collects what the workers published and hands
// the UI's wishes back: lost devices, receive snapshots and finished pictures, history writers,
// library listings, FSK IDs, receive controls, the rig worker, compose results, the transmission,
// the clock and radio recompositions and the desktop activity. Never waits for a worker.
#pragma once

namespace tessaron::app {

class App;

// Hands the receive worker the App's mode choice and VIS options where they changed, and sets the
// output gain. A frame's own step; a menu toggle calls it too so the change takes effect at once.
void push_receive_controls(App& app);

// Unkeys first when keyed, hands the rig worker to a stop thread and forgets its reading, error
// and state; with rig control still on, the next frame starts a fresh worker. UI thread.
void drop_rig_worker(App& app);

// At teardown, once reception has stopped: the pictures it handed out that the frame loop never
// took go to the history, as they would have. UI thread.
void save_pictures_at_exit(App& app);

// Runs the fifteen steps in order. UI thread.
void pump_workers(App& app);

}  // namespace tessaron::app
