// The order of file names in the library lists: as a person reads them, letters of any script
// compared without case, with a fixed tie-break so the order never depends on the folder's.
#pragma once

#include <string_view>

namespace tessaron::tmpl {

// True when `a` orders before `b`: the full Unicode lower-casings of both compared byte by byte
// (a prefix first), and only when those are equal, the names themselves the same way. So "apple"
// orders before "Banana" and "Apple" before "apple". Names that are not valid UTF-8 lower-case
// what they can; their bytes still decide the tie. Any thread.
bool compare_file_names(std::string_view a, std::string_view b);

}  // namespace tessaron::tmpl
