// One file of the template or stock-picture library as the library view shows it, and the error
// of a folder that could not be listed.
#pragma once

#include <filesystem>
#include <string>

namespace tessaron::tmpl {

struct LibraryEntry {
    std::string name;            // the file name as valid UTF-8, U+FFFD for bytes that are not
    std::string detail;          // empty for templates; "{width}×{height}" for stock pictures
    std::filesystem::path path;  // the folder joined with the file name, its bytes unchanged

    friend bool operator==(const LibraryEntry&, const LibraryEntry&) = default;
};

// The entry for `path`: its name is the last component (the whole path when it has none),
// decoded lossily; the detail and the path are kept unchanged.
LibraryEntry library_entry(std::filesystem::path path, std::string detail);

// A folder that could not be opened, or one of whose entries could not be read.
struct LibraryFolderError {
    int code = 0;  // errno value
    std::filesystem::path folder;

    friend bool operator==(const LibraryFolderError&, const LibraryFolderError&) = default;
};

// "{folder}: {the system's text}", e.g. "/home/ada/Stocks: No such file or directory".
std::string to_string(const LibraryFolderError& error);

}  // namespace tessaron::tmpl
