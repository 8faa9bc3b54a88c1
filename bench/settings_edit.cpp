// settings_edit CONFIG.toml [KEY=VALUE]...
// Opens a settings file as the program does, loads it, sets each KEY (a settings-file path such as
// receive.mode, transmit.volume, station.callsign, variables.op, rig.ports.rig.address; an empty
// VALUE clears a text, and removes a variable or a port), saves when a KEY was given, and prints
// the loaded settings as one JSON line. For looking at what reading and writing make of a file.
#include <fmt/format.h>

#include <charconv>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "json_text.hpp"
#include "number_option.hpp"
#include "storage/config_store.hpp"
#include "storage/settings_reader.hpp"
#include "storage/settings_writer.hpp"

namespace {

using tessaron::app::HistoryFormat;
using tessaron::app::Settings;

using tessaron::bench::json_string;

// Keeps an unset text, written as null, apart from one that is set but empty, written as a quoted
// empty string.
std::string json_optional(const std::optional<std::string>& text) {
    return text ? json_string(*text) : "null";
}

// to_chars gives the shortest text that reads back as the same float, so 0.1f prints as 0.1 and
// not with the digits a double would show. It writes no terminating zero, hence the string built
// up to result.ptr.
std::string json_float(float value) {
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// The text begins with the brace, so a length above 1 means an entry is already there and a comma
// is due. The map's order makes the output the same from run to run, and an empty map gives {}.
std::string json_map(const std::map<std::string, std::string>& map) {
    std::string out = "{";
    for (const auto& [name, text] : map) {
        out += (out.size() > 1 ? "," : "") + json_string(name) + ":" + json_string(text);
    }
    return out + "}";
}

// The enumerator's value is the index, so the names must stand in the order of HistoryFormat. The
// receive.history-format setter searches these same names.
std::string_view history_format_name(HistoryFormat format) {
    constexpr std::string_view NAMES[] = {"webp", "png", "jpeg"};
    return NAMES[static_cast<std::size_t>(format)];
}

// The arguments fill the placeholders by position, so a new setting needs its placeholder and its
// argument at the same place in both lists. Doubled braces come out as single ones. Texts arrive
// already quoted by json_string, while numbers, flags and maps go in as they are.
std::string to_json(const Settings& s) {
    const auto mode = [](tessaron::sstv::SstvMode m) {
        return json_string(tessaron::sstv::mode_spec(m).name);
    };
    const auto flag = [](bool value) { return value ? "true" : "false"; };
    return fmt::format(
        "{{\"language\":{},\"ui-scale\":{},\"audio\":{{\"input-device\":{},\"output-device\":{}}},"
        "\"station\":{{\"callsign\":{},\"qth\":{},\"grid\":{}}},\"qso\":{{\"number\":{}}},\"variables\":{},"
        "\"library\":{{\"template\":{},\"stock\":{}}},\"receive\":{{\"mode\":{},\"auto-vis\":{},\"afc\":{},"
        "\"lms\":{},\"slant\":{},\"vis-restart\":{},\"vis-strict\":{},\"auto-history\":{},\"history-format\":"
        "{}}},"
        "\"transmit\":{{\"fskid\":{},\"contest\":{},\"volume\":{},\"mode\":{}}},\"rig\":{{\"enabled\":{},"
        "\"poll-interval\":{},\"lead-in\":{},\"tail\":{},\"ports\":{}}}}}",
        json_string(tessaron::shell::locale_tag(s.language)), json_float(s.ui_scale),
        json_optional(s.input_device), json_optional(s.output_device), json_string(s.callsign),
        json_string(s.qth), json_string(s.grid), json_string(s.qso_number), json_map(s.variables),
        json_optional(s.template_name), json_optional(s.stock), mode(s.rx_mode), flag(s.auto_vis),
        flag(s.afc), flag(s.lms), flag(s.slant), flag(s.vis_restart), flag(s.vis_strict),
        flag(s.auto_history), json_string(history_format_name(s.history_format)), flag(s.send_fskid),
        flag(s.contest), json_float(s.volume), mode(s.tx_mode), flag(s.rig.enabled),
        json_float(s.rig.poll_interval), json_float(s.rig.lead_in), json_float(s.rig.tail),
        json_map(s.rig.ports));
}

// Each setter takes the VALUE text and says whether it was usable.
using Setter = std::function<bool(Settings&, std::string_view)>;

// Accepts any text, and an empty one clears the field. The pointer to member is captured by value,
// so the setter works on whichever Settings it is handed.
Setter text_of(std::string Settings::*field) {
    return [field](Settings& s, std::string_view value) {
        s.*field = value;
        return true;
    };
}

// An empty value unsets the field, which to_json then shows as null instead of an empty text.
Setter optional_text_of(std::optional<std::string> Settings::*field) {
    return [field](Settings& s, std::string_view value) {
        s.*field = value.empty() ? std::nullopt : std::optional<std::string>(value);
        return true;
    };
}

// Takes exactly "true" or "false"; anything else, "1" or "True" included, gives nullopt, which
// tells an unusable value apart from a plain false.
std::optional<bool> parse_flag(std::string_view value) {
    if (value == "true" || value == "false") {
        return value == "true";
    }
    return std::nullopt;
}

// Takes a function returning the field where text_of takes a pointer to member, because a pointer
// to a member of Settings can't reach into the nested s.rig. The field is left alone when the
// value doesn't parse.
Setter flag_of(bool& (*field)(Settings&)) {
    return [field](Settings& s, std::string_view value) {
        const auto flag = parse_flag(value);
        if (flag) {
            field(s) = *flag;
        }
        return flag.has_value();
    };
}

// Only what the program itself could hold: a value it would clamp on reading, or NaN, is refused.
Setter number_of(float& (*field)(Settings&), tessaron::app::NumberRange range) {
    return [field, range](Settings& s, std::string_view value) {
        const auto number = tessaron::bench::parse_number<float>(value, range.low, range.high);
        if (number) {
            field(s) = *number;
        }
        return number.has_value();
    };
}

// Goes by the mode's name, the same name to_json prints, and leaves the field unchanged when no
// mode is called that.
Setter mode_of(tessaron::sstv::SstvMode Settings::*field) {
    return [field](Settings& s, std::string_view value) {
        const auto mode = tessaron::sstv::find_mode_by_name(value);
        if (mode) {
            s.*field = *mode;
        }
        return mode.has_value();
    };
}

// One entry per fixed key, built on the first call and shared afterwards. The keys view string
// literals, so they stay valid as long as the table. Variables and rig ports have names of the
// user's choosing and are handled in apply instead.
const std::map<std::string_view, Setter>& setters() {
    static const std::map<std::string_view, Setter> table = {
        {"language",
         [](Settings& s, std::string_view v) {
             // The return value decides whether the language counts: for anything but "ja" or "en"
             // it is false, and main then ends before the settings are saved.
             s.language =
                 v == "ja" ? tessaron::shell::Language::Japanese : tessaron::shell::Language::English;
             return v == "ja" || v == "en";
         }},
        {"ui-scale",
         number_of([](Settings& s) -> float& { return s.ui_scale; }, tessaron::app::UI_SCALE_RANGE)},
        {"audio.input-device", optional_text_of(&Settings::input_device)},
        {"audio.output-device", optional_text_of(&Settings::output_device)},
        {"station.callsign", text_of(&Settings::callsign)},
        {"station.qth", text_of(&Settings::qth)},
        {"station.grid", text_of(&Settings::grid)},
        {"qso.number", text_of(&Settings::qso_number)},
        {"library.template", optional_text_of(&Settings::template_name)},
        {"library.stock", optional_text_of(&Settings::stock)},
        {"receive.mode", mode_of(&Settings::rx_mode)},
        {"receive.auto-vis", flag_of([](Settings& s) -> bool& { return s.auto_vis; })},
        {"receive.afc", flag_of([](Settings& s) -> bool& { return s.afc; })},
        {"receive.lms", flag_of([](Settings& s) -> bool& { return s.lms; })},
        {"receive.slant", flag_of([](Settings& s) -> bool& { return s.slant; })},
        {"receive.vis-restart", flag_of([](Settings& s) -> bool& { return s.vis_restart; })},
        {"receive.vis-strict", flag_of([](Settings& s) -> bool& { return s.vis_strict; })},
        {"receive.auto-history", flag_of([](Settings& s) -> bool& { return s.auto_history; })},
        {"receive.history-format",
         [](Settings& s, std::string_view v) {
             // The bound is the number of names in history_format_name; a format added there needs
             // it raised here too.
             for (std::size_t i = 0; i < 3; ++i) {
                 if (v == history_format_name(static_cast<HistoryFormat>(i))) {
                     s.history_format = static_cast<HistoryFormat>(i);
                     return true;
                 }
             }
             return false;
         }},
        {"transmit.fskid", flag_of([](Settings& s) -> bool& { return s.send_fskid; })},
        {"transmit.contest", flag_of([](Settings& s) -> bool& { return s.contest; })},
        {"transmit.volume",
         number_of([](Settings& s) -> float& { return s.volume; }, tessaron::app::VOLUME_RANGE)},
        {"transmit.mode", mode_of(&Settings::tx_mode)},
        {"rig.enabled", flag_of([](Settings& s) -> bool& { return s.rig.enabled; })},
        {"rig.poll-interval", number_of([](Settings& s) -> float& { return s.rig.poll_interval; },
                                        tessaron::app::POLL_INTERVAL_RANGE)},
        {"rig.lead-in",
         number_of([](Settings& s) -> float& { return s.rig.lead_in; }, tessaron::app::RIG_DELAY_RANGE)},
        {"rig.tail",
         number_of([](Settings& s) -> float& { return s.rig.tail; }, tessaron::app::RIG_DELAY_RANGE)},
    };
    return table;
}

// Sets one KEY=VALUE; false when the key is unknown or the value unusable.
bool apply(Settings& settings, std::string_view key, std::string_view value) {
    constexpr std::string_view VARIABLES = "variables.";
    constexpr std::string_view PORTS = "rig.ports.";
    constexpr std::string_view ADDRESS = ".address";
    // The size test demands a name after the prefix. "variables." alone falls through to the
    // table, which has no such key, and is refused.
    if (key.starts_with(VARIABLES) && key.size() > VARIABLES.size()) {
        // Everything after the prefix is the name, dots included: variables.a.b sets the variable
        // "a.b".
        const std::string name(key.substr(VARIABLES.size()));
        // The casts to void give both branches one type, as erase returns a count and the
        // assignment a string. Removing a name that isn't there changes nothing and still counts
        // as a success.
        value.empty() ? static_cast<void>(settings.variables.erase(name))
                      : static_cast<void>(settings.variables[name] = value);
        return true;
    }
    // For rig.ports.rig.address the name is 21 - 10 - 8 = 3 characters, "rig". The size test also
    // refuses rig.ports.address, where prefix and suffix share a dot: its 17 characters are fewer
    // than the 18 of both, and the subtraction below would wrap around.
    if (key.starts_with(PORTS) && key.ends_with(ADDRESS) && key.size() > PORTS.size() + ADDRESS.size()) {
        const std::string name(key.substr(PORTS.size(), key.size() - PORTS.size() - ADDRESS.size()));
        value.empty() ? static_cast<void>(settings.rig.ports.erase(name))
                      : static_cast<void>(settings.rig.ports[name] = value);
        return true;
    }
    const auto setter = setters().find(key);
    return setter != setters().end() && setter->second(settings, value);
}

constexpr const char* USAGE = "usage: settings_edit CONFIG.toml [KEY=VALUE]...\n";

}  // namespace

// Returns 2 for a missing file name or an unusable assignment, 1 when the store reports an error
// on opening or saving, and 0 otherwise.
int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs(USAGE, stderr);
        return 2;
    }
    tessaron::app::ConfigStore store = tessaron::app::ConfigStore::open(argv[1]);
    if (store.error) {
        fmt::print(stderr, "{}\n", *store.error);
        return 1;
    }
    // The loaded settings are kept apart from the copy that is edited, because the JSON line at
    // the end shows what was read.
    const Settings loaded = tessaron::app::load_settings(store);
    Settings settings = loaded;
    for (int arg = 2; arg < argc; ++arg) {
        const std::string_view assignment = argv[arg];
        // Splits at the first equals sign, so the value may hold more of them: station.qth=a=b
        // sets "a=b".
        const std::size_t equals = assignment.find('=');
        if (equals == std::string_view::npos ||
            !apply(settings, assignment.substr(0, equals), assignment.substr(equals + 1))) {
            // Leaves at the first bad assignment. Saving comes after the loop, so the good ones
            // before it aren't written either: the file gets all the changes or none.
            fmt::print(stderr, "not a setting or not a usable value: {}\n{}", assignment, USAGE);
            return 2;
        }
    }
    // Without a KEY nothing is saved, so a look at a file doesn't rewrite it.
    if (argc > 2) {
        tessaron::app::save_settings(store, settings);
        if (store.error) {
            fmt::print(stderr, "{}\n", *store.error);
            return 1;
        }
    }
    // Prints the values from before the edits; to see what a change made of the file, run the tool
    // again without a KEY.
    fmt::print("{}\n", to_json(loaded));
    return 0;
}
