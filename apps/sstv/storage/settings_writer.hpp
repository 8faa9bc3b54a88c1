// Writing Settings back into config.toml: each value the program owns is set in the kept document
// in a fixed order, then the whole document replaces the file. Everything else stays as written,
// and so do the user's own edits made to the file while the program runs.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "storage/config_store.hpp"
#include "storage/settings.hpp"
#include "toml_edit/document.hpp"

namespace tessaron::app {

// A table by its path from the root; empty is the root.
using ConfigTable = std::vector<std::string>;

using ConfigValue = std::variant<std::string, bool, double>;

// Writes `settings` into the document and the document into the file, unless `no_save` is set.
// When another program changed the file since it was last read or written, the file is read again
// first and only the values that differ from `store.saved` are set on top of it; should it then not
// be a valid settings file, it is left alone. `error` then holds the failure's text, or is cleared
// by a successful write.
void save_settings(ConfigStore& store, const Settings& settings);

// Sets `key` of `table` to `value`, making the table when needed, or removes the key when `value`
// is none and the table is a standard one.
void set_config_value(toml_edit::Document& document, std::span<const std::string> table, std::string_view key,
                      const std::optional<ConfigValue>& value);

// The top-level table `name`, made at the end of the document when missing; a value, inline table
// or array of tables in its place is replaced by an empty table.
ConfigTable config_table_mut(toml_edit::Document& document, std::string_view name);

// The same one level down, a new one placed after `table`'s existing sub-tables.
ConfigTable config_subtable_mut(toml_edit::Document& document, std::span<const std::string> table,
                                std::string_view name);

}  // namespace tessaron::app
