/*
 * Turns the text of a parsed config document into Settings. load_settings parses the text again
 * with toml++, and settings_from starts from a default Settings and overwrites it field by field,
 * mostly passing the field's present value as the fallback. The small readers accept a null table,
 * so a missing or inline table needs no check of its own: each key in it simply reads as missing.
 * The values are copied out as owned strings, so the result does not depend on the parsed tree.
 */
#include "storage/settings_reader.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/utf8.hpp"
#include "base/utf8_lossy.hpp"
#include "base/white_space.hpp"
#include "sstv_template/renderer/variable_name.hpp"
#include "storage/file_name_bytes.hpp"

namespace tessaron::app {
namespace {

// A table written with a header, with dotted keys or made by a deeper header; an inline table in
// its place does not count.
const toml::table* standard_table(const toml::table& parent, std::string_view name) {
    // get_as gives null both for a missing key and for a value of another type. `receive.lms =
    // true` passes here, `receive = { lms = true }` does not.
    const toml::table* table = parent.get_as<toml::table>(name);
    return table != nullptr && !table->is_inline() ? table : nullptr;
}

// Changes A to Z only, whatever the locale, so the bytes of multi-byte UTF-8 characters stay as
// they are.
std::string ascii_lowercase(std::string_view text) {
    std::string out(text);
    std::ranges::transform(out, out.begin(),
                           [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
    return out;
}

// `value` as a 32-bit float when it is one: doubles that would round beyond the largest float
// (half an ulp above it) are not, nor NaN.
std::optional<float> finite_float(double value) {
    // The largest float is 2^128 - 2^104, so the limit is 2^128 - 2^103, which a double holds
    // exactly. A value right at the limit would round to infinity, hence the strict comparison.
    constexpr double limit = static_cast<double>(std::numeric_limits<float>::max()) + 0x1p103;
    // Written as a negated "less than" because every comparison with NaN is false, which sends NaN
    // down this branch too.
    if (!(std::fabs(value) < limit)) {
        return std::nullopt;
    }
    return static_cast<float>(value);
}

// An integer or a float of `table`, clamped into `range`; anything else keeps `fallback`.
float read_number(const toml::table* table, std::string_view key, NumberRange range, float fallback) {
    // TOML keeps integers and floats apart, so both are tried: `ui-scale = 5` is an integer and
    // `ui-scale = 1.5` a float.
    const toml::node* node = table != nullptr ? table->get(key) : nullptr;
    std::optional<double> number;
    if (node != nullptr && node->is_integer()) {
        number = static_cast<double>(node->as_integer()->get());
    } else if (node != nullptr && node->is_floating_point()) {
        number = node->as_floating_point()->get();
    }
    // The check comes before the clamp, so 1e39 or -inf gives the fallback and not the nearest
    // bound, while a finite 120 for a range of 0 to 60 gives 60.
    const auto single = number ? finite_float(*number) : std::nullopt;
    return single ? std::clamp(*single, range.low, range.high) : fallback;
}

// Only a TOML boolean counts: `afc = 0` keeps the fallback and does not mean false.
bool read_flag(const toml::table* table, std::string_view key, bool fallback) {
    const toml::node* node = table != nullptr ? table->get(key) : nullptr;
    const auto* flag = node != nullptr ? node->as_boolean() : nullptr;
    return flag != nullptr ? flag->get() : fallback;
}

// The string as written, not trimmed.
std::optional<std::string_view> read_raw_string(const toml::table* table, std::string_view key) {
    const toml::node* node = table != nullptr ? table->get(key) : nullptr;
    const auto* text = node != nullptr ? node->as_string() : nullptr;
    // The view points into the document's own string, so it must not outlive the document.
    return text != nullptr ? std::optional<std::string_view>(text->get()) : std::nullopt;
}

// The name is looked up untrimmed; one that find_mode_by_name does not know counts as missing.
sstv::SstvMode read_mode(const toml::table* table, sstv::SstvMode fallback) {
    const auto name = read_raw_string(table, "mode");
    const auto mode = name ? sstv::find_mode_by_name(*name) : std::nullopt;
    return mode.value_or(fallback);
}

// Takes no fallback: a missing, non-string or unknown name ends at WebP, which has to stay equal
// to the default of Settings::history_format.
HistoryFormat read_history_format(const toml::table* table) {
    const std::string name = ascii_lowercase(read_raw_string(table, "history-format").value_or(""));
    if (name == "png") {
        return HistoryFormat::Png;
    }
    if (name == "jpg" || name == "jpeg") {
        return HistoryFormat::Jpeg;
    }
    return HistoryFormat::WebP;
}

// Entries with an invalid name or a value that is not a string are left out one by one, and the
// rest of the table is still read. An empty text is kept as a variable.
std::map<std::string, std::string> read_variables(const toml::table& document) {
    std::map<std::string, std::string> variables;
    const toml::table* table = standard_table(document, "variables");
    if (table == nullptr) {
        return variables;
    }
    for (const auto& [key, item] : *table) {
        if (!tmpl::is_valid_variable_name(key.str())) {
            continue;
        }
        if (auto entry = read_variable_entry(key.str(), item)) {
            variables.insert(std::move(*entry));
        }
    }
    return variables;
}

// The file name at [library].`key`: its text, or the bytes in `key`-bytes when they are a name
// that is not UTF-8 and whose readable form that text is; a hand-edited text wins over old bytes.
std::optional<std::string> read_file_name(const toml::table& document, std::string_view key) {
    // This text is trimmed, which matters for the comparison with the decoded bytes below.
    std::optional<std::string> text = read_config_text(document, "library", key);
    // Not trimmed: blanks around a name are part of it.
    const auto escaped = read_raw_string(standard_table(document, "library"), std::string(key) + "-bytes");
    // Without a text the bytes are ignored, so `bytes` being set implies that `text` is set and
    // may be dereferenced.
    const auto bytes = text && escaped ? unescape_file_name(*escaped) : std::nullopt;
    if (bytes && !base::is_valid_utf8(*bytes) &&
        base::trim_white_space(base::decode_utf8_lossy(*bytes)) == *text) {
        return bytes;
    }
    return text;
}

// Starts from the defaults, so a missing [rig] table gives default_rig_config() unchanged.
RigConfig read_rig(const toml::table& document) {
    RigConfig rig = default_rig_config();
    const toml::table* table = standard_table(document, "rig");
    rig.enabled = read_flag(table, "enabled", rig.enabled);
    rig.poll_interval = read_number(table, "poll-interval", POLL_INTERVAL_RANGE, rig.poll_interval);
    rig.lead_in = read_number(table, "lead-in", RIG_DELAY_RANGE, rig.lead_in);
    rig.tail = read_number(table, "tail", RIG_DELAY_RANGE, rig.tail);
    const toml::table* ports = table != nullptr ? standard_table(*table, "ports") : nullptr;
    if (ports != nullptr) {
        // A [rig.ports] table replaces the default port even when it has no usable entry: an empty
        // table means no ports, a missing one means the default "rig".
        rig.ports.clear();
        for (const auto& [name, item] : *ports) {
            if (auto port = read_rig_port(name.str(), item)) {
                rig.ports.insert(std::move(*port));
            }
        }
    }
    return rig;
}

Settings settings_from(const toml::table& document) {
    Settings settings;
    const auto language = read_raw_string(&document, "language");
    // The whole tag must match: "JA" selects Japanese, "ja-JP" leaves English.
    if (language && ascii_lowercase(*language) == "ja") {
        settings.language = shell::Language::Japanese;
    }
    settings.ui_scale = read_number(&document, "ui-scale", UI_SCALE_RANGE, settings.ui_scale);
    settings.input_device = read_config_text(document, "audio", "input-device");
    settings.output_device = read_config_text(document, "audio", "output-device");
    settings.callsign = read_config_text(document, "station", "callsign").value_or("");
    settings.qth = read_config_text(document, "station", "qth").value_or("");
    settings.grid = read_config_text(document, "station", "grid").value_or("");
    // A blank number reads as none, so it keeps the default "001" like a missing one.
    settings.qso_number = read_config_text(document, "qso", "number").value_or(settings.qso_number);
    settings.variables = read_variables(document);
    settings.template_name = read_file_name(document, "template");
    settings.stock = read_file_name(document, "stock");

    const toml::table* receive = standard_table(document, "receive");
    settings.rx_mode = read_mode(receive, settings.rx_mode);
    settings.auto_vis = read_flag(receive, "auto-vis", settings.auto_vis);
    settings.afc = read_flag(receive, "afc", settings.afc);
    settings.lms = read_flag(receive, "lms", settings.lms);
    settings.slant = read_flag(receive, "slant", settings.slant);
    settings.vis_restart = read_flag(receive, "vis-restart", settings.vis_restart);
    settings.vis_strict = read_flag(receive, "vis-strict", settings.vis_strict);
    settings.auto_history = read_flag(receive, "auto-history", settings.auto_history);
    settings.history_format = read_history_format(receive);

    const toml::table* transmit = standard_table(document, "transmit");
    settings.tx_mode = read_mode(transmit, settings.tx_mode);
    settings.send_fskid = read_flag(transmit, "fskid", settings.send_fskid);
    settings.contest = read_flag(transmit, "contest", settings.contest);
    settings.volume = read_number(transmit, "volume", VOLUME_RANGE, settings.volume);

    settings.rig = read_rig(document);
    return settings;
}

}  // namespace

Settings load_settings(const ConfigStore& store) {
    try {
        // The parsed table is a temporary that lives until settings_from has returned, long enough
        // for the views taken from it.
        return settings_from(toml::parse(store.document.text()));
    } catch (const toml::parse_error&) {
        // The store only keeps documents that parsed; should one not, the defaults hold.
        return Settings{};
    }
}

std::optional<std::string> read_config_text(const toml::table& document,
                                            std::optional<std::string_view> table, std::string_view key) {
    // No table name means the root. A name whose table is missing or inline gives null, which
    // read_raw_string reports as none.
    const toml::table* source = table ? standard_table(document, *table) : &document;
    const auto text = read_raw_string(source, key);
    if (!text) {
        return std::nullopt;
    }
    const std::string_view trimmed = base::trim_white_space(*text);
    // Blank text counts as missing, so callers apply their default with a plain value_or.
    return trimmed.empty() ? std::nullopt : std::optional<std::string>(trimmed);
}

// The name is not checked here; read_variables does that before it calls this.
std::optional<std::pair<std::string, std::string>> read_variable_entry(std::string_view name,
                                                                       const toml::node& item) {
    const auto* text = item.as_string();
    if (text == nullptr) {
        return std::nullopt;
    }
    return std::pair<std::string, std::string>(name, text->get());
}

std::optional<std::pair<std::string, std::string>> read_rig_port(std::string_view name,
                                                                 const toml::node& item) {
    const toml::table* table = item.as_table();
    // A string or an inline table under [rig.ports] is no port, so `x = { address = "y" }` is
    // refused.
    if (table == nullptr || table->is_inline()) {
        return std::nullopt;
    }
    const std::string_view address = base::trim_white_space(read_raw_string(table, "address").value_or(""));
    // " h:1 " gives "h:1"; a missing, blank or non-string address gives DEFAULT_RIG_ADDRESS, so
    // the port itself is kept.
    return std::pair<std::string, std::string>(name, address.empty() ? DEFAULT_RIG_ADDRESS : address);
}

}  // namespace tessaron::app
