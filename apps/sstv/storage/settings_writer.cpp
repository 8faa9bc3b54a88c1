/*
 * Puts Settings into the store's TOML document key by key and writes the result to disk, leaving
 * alone the keys it does not own. A null `before`, handed down from save_settings, means a full
 * save that sets every owned value; otherwise only what differs from the last saved Settings is
 * touched. Single keys come from two constant tables, while [variables] and [rig.ports] are
 * handled as maps whose entries can come and go. A value of none removes its key. After a
 * successful write the store's saved copy moves forward and becomes the base for the next
 * comparison.
 */
#include "storage/settings_writer.hpp"

#include <cmath>
#include <system_error>

#include "base/utf8.hpp"
#include "base/utf8_lossy.hpp"
#include "storage/atomic_write.hpp"
#include "storage/file_name_bytes.hpp"
#include "toml_edit/render.hpp"

namespace tessaron::app {
namespace {

// std::visit picks the overload for the type held; an alternative of ConfigValue that no overload
// accepts would not compile.
std::string render(const ConfigValue& value) {
    struct Renderer {
        std::string operator()(const std::string& text) const { return toml_edit::render_string(text); }
        std::string operator()(bool flag) const { return toml_edit::render_bool(flag); }
        std::string operator()(double number) const { return toml_edit::render_float(number); }
    };
    return std::visit(Renderer{}, value);
}

// Rounded to 1/`factor` so that a 32-bit 0.3 is written as 0.3, not as its exact widening.
ConfigValue rounded(float value, double factor) {
    // 0.3F widens to about 0.3000000119; times 100 and rounded that is 30, and 30 / 100 is the
    // double nearest 0.3. The factor sets the precision kept: 100 gives two decimals, 1000 gives
    // three.
    return std::round(static_cast<double>(value) * factor) / factor;
}

std::optional<ConfigValue> optional_text(const std::optional<std::string>& text) {
    return text ? std::optional<ConfigValue>(*text) : std::nullopt;
}

// An empty text removes the key instead of writing "". The reader gives an empty string for a
// missing key, so nothing is lost.
std::optional<ConfigValue> non_empty_text(const std::string& text) {
    return text.empty() ? std::nullopt : std::optional<ConfigValue>(text);
}

// A file name as readable text: bytes that are not UTF-8 become U+FFFD.
std::optional<ConfigValue> file_name_text(const std::optional<std::string>& name) {
    // This form alone cannot be turned back into the name when bytes were replaced;
    // file_name_bytes supplies the rest under the "-bytes" key.
    return name ? std::optional<ConfigValue>(base::decode_utf8_lossy(*name)) : std::nullopt;
}

// The exact bytes of a file name that the readable text cannot hold; none for a UTF-8 name.
std::optional<ConfigValue> file_name_bytes(const std::optional<std::string>& name) {
    // None also clears a "-bytes" key left by an earlier name, once the new name is valid UTF-8 or
    // there is no name.
    if (!name || base::is_valid_utf8(*name)) {
        return std::nullopt;
    }
    return escape_file_name(*name);
}

// The reader looks this name up with find_mode_by_name, so the two must agree for a mode to
// survive a restart.
ConfigValue mode_name(sstv::SstvMode mode) {
    return std::string(sstv::mode_spec(mode).name);
}

// These names must be among those read_history_format knows, since it reads an unknown one as
// WebP. It accepts both "jpg" and "jpeg"; "jpeg" is the one written.
ConfigValue history_format_name(HistoryFormat format) {
    switch (format) {
        case HistoryFormat::Png:
            return std::string("png");
        case HistoryFormat::Jpeg:
            return std::string("jpeg");
        // Leaves the switch for the return below, which also gives a value outside the enumerators
        // a result. With no default label, compilers can warn about a format not listed here.
        case HistoryFormat::WebP:
            break;
    }
    return std::string("webp");
}

// One key of a top-level table (none: the root) whose value the program owns; a value of none
// removes the key.
struct OwnedValue {
    std::optional<std::string_view> table;
    std::string_view key;
    // A plain function pointer, to which a lambda without captures converts, so the tables below
    // can be constexpr.
    std::optional<ConfigValue> (*value)(const Settings&);
};

// The steps before [variables], in the order of the format.
constexpr OwnedValue LEADING_VALUES[] = {
    {std::nullopt, "language",
     [](const Settings& s) -> std::optional<ConfigValue> {
         // The reader takes just "ja", in any letter case, as Japanese, so the tag for Japanese
         // has to be that.
         return std::string(shell::locale_tag(s.language));
     }},
    {std::nullopt, "ui-scale",
     [](const Settings& s) -> std::optional<ConfigValue> { return rounded(s.ui_scale, 100.0); }},
    {"audio", "input-device", [](const Settings& s) { return optional_text(s.input_device); }},
    {"audio", "output-device", [](const Settings& s) { return optional_text(s.output_device); }},
    {"station", "callsign", [](const Settings& s) { return non_empty_text(s.callsign); }},
    {"station", "qth", [](const Settings& s) { return non_empty_text(s.qth); }},
    {"station", "grid", [](const Settings& s) { return non_empty_text(s.grid); }},
    {"qso", "number", [](const Settings& s) -> std::optional<ConfigValue> { return s.qso_number; }},
};

// The steps between [variables] and [rig.ports].
constexpr OwnedValue MIDDLE_VALUES[] = {
    {"library", "template", [](const Settings& s) { return file_name_text(s.template_name); }},
    {"library", "template-bytes", [](const Settings& s) { return file_name_bytes(s.template_name); }},
    {"library", "stock", [](const Settings& s) { return file_name_text(s.stock); }},
    {"library", "stock-bytes", [](const Settings& s) { return file_name_bytes(s.stock); }},
    {"receive", "mode", [](const Settings& s) -> std::optional<ConfigValue> { return mode_name(s.rx_mode); }},
    {"receive", "auto-vis", [](const Settings& s) -> std::optional<ConfigValue> { return s.auto_vis; }},
    {"receive", "afc", [](const Settings& s) -> std::optional<ConfigValue> { return s.afc; }},
    {"receive", "lms", [](const Settings& s) -> std::optional<ConfigValue> { return s.lms; }},
    {"receive", "slant", [](const Settings& s) -> std::optional<ConfigValue> { return s.slant; }},
    {"receive", "vis-restart", [](const Settings& s) -> std::optional<ConfigValue> { return s.vis_restart; }},
    {"receive", "vis-strict", [](const Settings& s) -> std::optional<ConfigValue> { return s.vis_strict; }},
    {"transmit", "fskid", [](const Settings& s) -> std::optional<ConfigValue> { return s.send_fskid; }},
    {"transmit", "contest", [](const Settings& s) -> std::optional<ConfigValue> { return s.contest; }},
    {"transmit", "volume",
     [](const Settings& s) -> std::optional<ConfigValue> { return rounded(s.volume, 100.0); }},
    {"receive", "auto-history",
     [](const Settings& s) -> std::optional<ConfigValue> { return s.auto_history; }},
    {"receive", "history-format",
     [](const Settings& s) -> std::optional<ConfigValue> { return history_format_name(s.history_format); }},
    {"transmit", "mode",
     [](const Settings& s) -> std::optional<ConfigValue> { return mode_name(s.tx_mode); }},
    {"rig", "enabled", [](const Settings& s) -> std::optional<ConfigValue> { return s.rig.enabled; }},
    {"rig", "poll-interval",
     [](const Settings& s) -> std::optional<ConfigValue> { return rounded(s.rig.poll_interval, 1000.0); }},
    {"rig", "lead-in",
     [](const Settings& s) -> std::optional<ConfigValue> { return rounded(s.rig.lead_in, 1000.0); }},
    {"rig", "tail",
     [](const Settings& s) -> std::optional<ConfigValue> { return rounded(s.rig.tail, 1000.0); }},
};

// Each value in turn; with `before`, only those that differ from it.
void write_values(toml_edit::Document& document, std::span<const OwnedValue> values, const Settings& settings,
                  const Settings* before) {
    for (const OwnedValue& owned : values) {
        const std::optional<ConfigValue> value = owned.value(settings);
        // Compares the values as they would be written, after rounding: a volume going from 0.5 to
        // 0.501 is 0.5 both times and causes no edit.
        if (before != nullptr && owned.value(*before) == value) {
            continue;
        }
        // An empty path stands for the root of the document.
        const ConfigTable table = owned.table ? ConfigTable{std::string(*owned.table)} : ConfigTable{};
        set_config_value(document, table, owned.key, value);
    }
}

// What a save does to a table whose entries the program owns: every entry of the map is set, and
// the table keeps no other; with `before`, only what changed since is set or removed.
struct MapChanges {
    // Stays empty in a full save, where retain_entries has already dropped the entries that are
    // not in the map.
    std::vector<std::string> removed;
    std::vector<std::pair<std::string, std::string>> set;
};

// With `before` {a: 1, b: 2} and a map {b: 3, c: 4}, `set` gets b and c and `removed` gets a.
// Without `before`, `set` gets the whole map.
MapChanges map_changes(const std::map<std::string, std::string>& map,
                       const std::map<std::string, std::string>* before) {
    MapChanges changes;
    for (const auto& entry : map) {
        // map.end() merely gives the expression a value when there is no `before`; the test below
        // checks for null first and then does not look at `old`.
        const auto old = before != nullptr ? before->find(entry.first) : map.end();
        if (before == nullptr || old == before->end() || old->second != entry.second) {
            changes.set.push_back(entry);
        }
    }
    if (before != nullptr) {
        // Looks at names from `before` alone, so an entry that is in the document but in neither
        // map is not reported and survives a merging save.
        for (const auto& [name, value] : *before) {
            if (!map.contains(name)) {
                changes.removed.push_back(name);
            }
        }
    }
    return changes;
}

std::vector<std::string> names_of(const std::map<std::string, std::string>& map) {
    std::vector<std::string> names;
    for (const auto& [name, value] : map) {
        names.push_back(name);
    }
    return names;
}

// The program owns the entries of [variables]: a full save makes them the map's, the kept ones in
// place, and removes the table when the map is empty.
void write_variables(toml_edit::Document& document, const std::map<std::string, std::string>& variables,
                     const std::map<std::string, std::string>* before) {
    // When merging, the table is not created here; set_config_value does that if there is an entry
    // to set, so a save without changed variables leaves the document alone.
    ConfigTable table{"variables"};
    if (before == nullptr) {
        // The reader gives an empty map for a missing table, so removing it loses nothing.
        if (variables.empty()) {
            document.remove_item(table);
            return;
        }
        table = config_table_mut(document, "variables");
        // Drops the entries that are not in the map, including any added by hand. The loop below
        // then sets the values of the rest.
        document.retain_entries(table, names_of(variables));
    }
    const MapChanges changes = map_changes(variables, before);
    for (const std::string& name : changes.removed) {
        document.remove(table, name);
    }
    for (const auto& [name, text] : changes.set) {
        set_config_value(document, table, name, text);
    }
}

// Likewise [rig.ports], one sub-table per port; other keys inside a port's table stay.
void write_ports(toml_edit::Document& document, const std::map<std::string, std::string>& ports,
                 const std::map<std::string, std::string>* before) {
    ConfigTable table{"rig", "ports"};
    if (before == nullptr) {
        // Unlike [variables], the table is made even when there are no ports: read_rig takes a
        // missing [rig.ports] as the default port "rig" and an empty one as no ports.
        table = config_subtable_mut(document, config_table_mut(document, "rig"), "ports");
        document.retain_entries(table, names_of(ports));
    }
    const MapChanges changes = map_changes(ports, before);
    for (const std::string& name : changes.removed) {
        // The path is copied so that `table` still names [rig.ports] for the next port.
        ConfigTable port = table;
        port.push_back(name);
        // Takes out the port's whole sub-table, with keys the program does not own, because the
        // port itself is gone.
        document.remove_item(port);
    }
    for (const auto& [name, address] : changes.set) {
        // The port name is one element of the path, not joined with dots, so a name that contains
        // a dot is still one key.
        set_config_value(document, config_subtable_mut(document, table, name), "address", address);
    }
}

// Every value the program owns, in the order of the format; with `before`, only those that
// differ from it.
void write_settings(toml_edit::Document& document, const Settings& settings, const Settings* before) {
    // Both table-driven passes and both map passes get the same `before`, so a save is either full
    // or merging throughout.
    write_values(document, LEADING_VALUES, settings, before);
    write_variables(document, settings.variables, before != nullptr ? &before->variables : nullptr);
    write_values(document, MIDDLE_VALUES, settings, before);
    write_ports(document, settings.rig.ports, before != nullptr ? &before->rig.ports : nullptr);
}

}  // namespace

void save_settings(ConfigStore& store, const Settings& settings) {
    if (store.no_save) {
        return;
    }
    // Comes before the edits, so that they are applied to the document as this call leaves it. If
    // it fails, the save ends with the error kept in the store and no setting is written.
    if (auto taken = store.take_outside_edits(); !taken) {
        store.error = to_string(taken.error());
        return;
    }
    // The saved copy serves as the base just when merging; otherwise null asks for a full save.
    write_settings(store.document, settings, store.merging ? &store.saved : nullptr);
    std::error_code error;
    // A bare file name such as "config.toml" has no parent, so there is no folder to create.
    if (store.path.has_parent_path()) {
        // This overload reports through `error` instead of throwing, and a folder that already
        // exists is not an error.
        std::filesystem::create_directories(store.path.parent_path(), error);
    }
    if (error) {
        store.error = error.message();
        return;
    }
    // If the write fails, the document already holds the edits, but `saved` and `disk_text` keep
    // their old values. The next merging save therefore still sees the same differences and sets
    // them again.
    const auto written = write_file_atomically(store.path, store.document.text());
    if (!written) {
        store.error = to_string(written.error());
        return;
    }
    // Clears the error of an earlier failed save, now that the file holds the settings.
    store.error.reset();
    // Both copies are updated after the write has succeeded, so they describe what is on disk;
    // `saved` is what the next merging save compares with.
    store.disk_text = store.document.text();
    store.saved = settings;
}

void set_config_value(toml_edit::Document& document, std::span<const std::string> table, std::string_view key,
                      const std::optional<ConfigValue>& value) {
    // The table is made only when there is something to put in it; removing a key does not create
    // its table.
    if (value) {
        document.ensure_table(table);
        // Document::set is given finished TOML text, so the value is rendered, with its quotes and
        // escapes, beforehand.
        document.set(table, key, render(*value));
    } else {
        document.remove(table, key);
    }
}

ConfigTable config_table_mut(toml_edit::Document& document, std::string_view name) {
    return config_subtable_mut(document, ConfigTable{}, name);
}

// Makes sure the sub-table exists and returns its path, not a reference into the document, so the
// result stays usable while the document is edited further.
ConfigTable config_subtable_mut(toml_edit::Document& document, std::span<const std::string> table,
                                std::string_view name) {
    // Copies the caller's path before extending it, as the span may refer to a temporary or to a
    // path the caller goes on using.
    ConfigTable path(table.begin(), table.end());
    path.emplace_back(name);
    document.ensure_table(path);
    return path;
}

}  // namespace tessaron::app
