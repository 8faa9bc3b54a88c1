#include "audio/host/sound_library_messages.hpp"

#include <alsa/asoundlib.h>
#include <dlfcn.h>

#include <array>
#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <set>
#include <string>

namespace tessaron::audio::host {
namespace {

// The one writer of every library's messages; set by start-up before any sound library runs.
std::atomic<SoundLibraryLog> routed_log{nullptr};

// The lines written since the route was set. Every device listing probes the same PCMs, whose
// complaints would repeat at each; a line is written once, and past this many, new ones are dropped.
constexpr std::size_t MAX_DISTINCT_LINES = 1'024;
std::mutex written_mutex;
std::set<std::string> written_lines;

void write_line(const std::string& line) {
    const SoundLibraryLog log = routed_log.load();
    if (log == nullptr) {
        return;
    }
    {
        std::lock_guard guard(written_mutex);
        if (written_lines.size() >= MAX_DISTINCT_LINES || !written_lines.insert(line).second) {
            return;
        }
    }
    log(line);
}

// libasound's error handler. The format is libasound's own, never outside text.
void alsa_message(const char*, int, const char* function, int error, const char* format, ...) {
    std::array<char, 1'024> text{};
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text.data(), text.size(), format, arguments);
    va_end(arguments);
    std::string line = "ALSA: ";
    if (function != nullptr) {
        line += std::string(function) + ": ";
    }
    line += text.data();
    if (error != 0) {
        line += std::string(": ") + snd_strerror(error);
    }
    write_line(line);
}

void jack_message(const char* text) {
    write_line(std::string("JACK: ") + (text != nullptr ? text : ""));
}

// libjack prints to standard error unless told otherwise. The ALSA JACK plugin links the copy
// loaded here, which therefore stays loaded for good; without libjack there is nothing to route.
void route_jack_messages() {
    void* jack = dlopen("libjack.so.0", RTLD_NOW | RTLD_LOCAL);
    if (jack == nullptr) {
        return;
    }
    using SetPrinter = void (*)(void (*)(const char*));
    for (const char* setter : {"jack_set_error_function", "jack_set_info_function"}) {
        const auto set = reinterpret_cast<SetPrinter>(reinterpret_cast<std::uintptr_t>(dlsym(jack, setter)));
        if (set != nullptr) {
            set(&jack_message);
        }
    }
}

}  // namespace

void route_sound_library_messages(SoundLibraryLog log) {
    {
        std::lock_guard guard(written_mutex);
        written_lines.clear();
    }
    routed_log.store(log);
    install_sound_library_handlers();
}

void install_sound_library_handlers() {
    static std::once_flag installed;
    std::call_once(installed, [] {
        snd_lib_error_set_handler(&alsa_message);
        route_jack_messages();
    });
}

}  // namespace tessaron::audio::host
