// The sound libraries' own messages: libasound's errors and, once the ALSA JACK plugin could load
// libjack, JACK's errors and notices, which would otherwise go to the terminal, where a user reads
// them as a crash. They go to one line writer, or nowhere until one is given.
#pragma once

#include <string_view>

namespace tessaron::audio::host {

// Writes one line; called on whichever thread the library reports from.
using SoundLibraryLog = void (*)(std::string_view line);

// From now on every message of the sound libraries goes to `log` ("ALSA: …" and "JACK: …"), each
// distinct line once, or is dropped while `log` is null. Any thread.
void route_sound_library_messages(SoundLibraryLog log);

// Puts the handlers in place, once per process; every use of the ALSA library calls it first, so
// that nothing it prints reaches the terminal. Any thread.
void install_sound_library_handlers();

}  // namespace tessaron::audio::host
