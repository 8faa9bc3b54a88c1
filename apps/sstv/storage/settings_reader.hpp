// Reading config.toml into Settings: every value is checked, clamped or replaced by its default
// without a word, so no file can stop the program from starting.
#pragma once

#include <toml++/toml.h>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "storage/config_store.hpp"
#include "storage/settings.hpp"

namespace tessaron::app {

// The settings that the store's document gives; an empty document gives every default.
Settings load_settings(const ConfigStore& store);

// The string at `[table].key`, or at the top-level `key` when `table` is none, trimmed of Unicode
// white space. None when the table is missing or not a standard table, when the key is missing or
// not a string, or when nothing is left after trimming.
std::optional<std::string> read_config_text(const toml::table& document,
                                            std::optional<std::string_view> table, std::string_view key);

// (name, text) when `item` is a string, taken as written.
std::optional<std::pair<std::string, std::string>> read_variable_entry(std::string_view name,
                                                                       const toml::node& item);

// (name, address) when `item` is a standard table; the address is its trimmed `address` string,
// or the local rigctld's when that is missing, not a string or blank.
std::optional<std::pair<std::string, std::string>> read_rig_port(std::string_view name,
                                                                 const toml::node& item);

}  // namespace tessaron::app
