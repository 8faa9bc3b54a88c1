#include "storage/settings_writer.hpp"

#include <cmath>
#include <system_error>

#include "storage/atomic_write.hpp"
#include "toml_edit/render.hpp"

namespace tessaron::app {
namespace {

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
    return std::round(static_cast<double>(value) * factor) / factor;
}

std::optional<ConfigValue> optional_text(const std::optional<std::string>& text) {
    return text ? std::optional<ConfigValue>(*text) : std::nullopt;
}

std::optional<ConfigValue> non_empty_text(const std::string& text) {
    return text.empty() ? std::nullopt : std::optional<ConfigValue>(text);
}

ConfigValue mode_name(sstv::SstvMode mode) {
    return std::string(sstv::mode_spec(mode).name);
}

ConfigValue history_format_name(HistoryFormat format) {
    switch (format) {
        case HistoryFormat::Png:
            return std::string("png");
        case HistoryFormat::Jpeg:
            return std::string("jpeg");
        case HistoryFormat::WebP:
            break;
    }
    return std::string("webp");
}

std::vector<std::string> names_of(const std::map<std::string, std::string>& map) {
    std::vector<std::string> names;
    for (const auto& [name, value] : map) {
        names.push_back(name);
    }
    return names;
}

// The program owns the entries of [variables]: the map replaces them, the kept ones stay in place.
void write_variables(toml_edit::Document& document, const std::map<std::string, std::string>& variables) {
    if (variables.empty()) {
        const ConfigTable table{"variables"};
        document.remove_item(table);
        return;
    }
    const ConfigTable table = config_table_mut(document, "variables");
    document.retain_entries(table, names_of(variables));
    for (const auto& [name, text] : variables) {
        set_config_value(document, table, name, text);
    }
}

// Likewise [rig.ports], one sub-table per port; other keys inside a port's table stay.
void write_ports(toml_edit::Document& document, const std::map<std::string, std::string>& ports) {
    const ConfigTable rig = config_table_mut(document, "rig");
    const ConfigTable table = config_subtable_mut(document, rig, "ports");
    document.retain_entries(table, names_of(ports));
    for (const auto& [name, address] : ports) {
        set_config_value(document, config_subtable_mut(document, table, name), "address", address);
    }
}

void write_settings(toml_edit::Document& document, const Settings& settings) {
    const ConfigTable root;
    const ConfigTable audio{"audio"};
    const ConfigTable station{"station"};
    const ConfigTable library{"library"};
    const ConfigTable receive{"receive"};
    const ConfigTable transmit{"transmit"};
    const ConfigTable rig{"rig"};
    const std::string language(shell::locale_tag(settings.language));
    set_config_value(document, root, "language", language);
    set_config_value(document, root, "ui-scale", rounded(settings.ui_scale, 100.0));
    set_config_value(document, audio, "input-device", optional_text(settings.input_device));
    set_config_value(document, audio, "output-device", optional_text(settings.output_device));
    set_config_value(document, station, "callsign", non_empty_text(settings.callsign));
    set_config_value(document, station, "qth", non_empty_text(settings.qth));
    set_config_value(document, station, "grid", non_empty_text(settings.grid));
    set_config_value(document, ConfigTable{"qso"}, "number", settings.qso_number);
    write_variables(document, settings.variables);
    set_config_value(document, library, "template", optional_text(settings.template_name));
    set_config_value(document, library, "stock", optional_text(settings.stock));
    set_config_value(document, receive, "mode", mode_name(settings.rx_mode));
    set_config_value(document, receive, "auto-vis", settings.auto_vis);
    set_config_value(document, receive, "afc", settings.afc);
    set_config_value(document, receive, "lms", settings.lms);
    set_config_value(document, receive, "slant", settings.slant);
    set_config_value(document, receive, "vis-restart", settings.vis_restart);
    set_config_value(document, receive, "vis-strict", settings.vis_strict);
    set_config_value(document, transmit, "fskid", settings.send_fskid);
    set_config_value(document, transmit, "contest", settings.contest);
    set_config_value(document, transmit, "volume", rounded(settings.volume, 100.0));
    set_config_value(document, receive, "auto-history", settings.auto_history);
    set_config_value(document, receive, "history-format", history_format_name(settings.history_format));
    set_config_value(document, transmit, "mode", mode_name(settings.tx_mode));
    set_config_value(document, rig, "enabled", settings.rig.enabled);
    set_config_value(document, rig, "poll-interval", rounded(settings.rig.poll_interval, 1000.0));
    set_config_value(document, rig, "lead-in", rounded(settings.rig.lead_in, 1000.0));
    set_config_value(document, rig, "tail", rounded(settings.rig.tail, 1000.0));
    write_ports(document, settings.rig.ports);
}

}  // namespace

void save_settings(ConfigStore& store, const Settings& settings) {
    if (store.no_save) {
        return;
    }
    write_settings(store.document, settings);
    std::error_code error;
    if (store.path.has_parent_path()) {
        std::filesystem::create_directories(store.path.parent_path(), error);
    }
    if (error) {
        store.error = error.message();
        return;
    }
    const auto written = write_file_atomically(store.path, store.document.text());
    store.error = written ? std::nullopt : std::optional<std::string>(written.error());
}

void set_config_value(toml_edit::Document& document, std::span<const std::string> table, std::string_view key,
                      const std::optional<ConfigValue>& value) {
    if (value) {
        document.ensure_table(table);
        document.set(table, key, render(*value));
    } else {
        document.remove(table, key);
    }
}

ConfigTable config_table_mut(toml_edit::Document& document, std::string_view name) {
    return config_subtable_mut(document, ConfigTable{}, name);
}

ConfigTable config_subtable_mut(toml_edit::Document& document, std::span<const std::string> table,
                                std::string_view name) {
    ConfigTable path(table.begin(), table.end());
    path.emplace_back(name);
    document.ensure_table(path);
    return path;
}

}  // namespace tessaron::app
