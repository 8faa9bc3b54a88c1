/*
 * Walks a folder one directory entry at a time and turns the files that pass a filter into library
 * entries. Both public functions hand list_folder a callback that either builds an entry or
 * declines the file, so the opening, the error handling, the regular-file test and the sorting are
 * shared. FolderReader holds the stream during the walk, and its open error has to be checked
 * before the first call of next. A read error part way discards the entries gathered so far.
 */
#include "sstv_template/library/folder_listing.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "sstv_template/file_extension.hpp"
#include "sstv_template/library/file_name_order.hpp"
#include "sstv_template/library/picture_size.hpp"

namespace tessaron::tmpl {
namespace {

// The directory stream of a folder opened close-on-exec, closed on scope exit.
class FolderReader {
  public:
    explicit FolderReader(const std::filesystem::path& folder) {
        const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) {
            m_open_error = errno;
            return;
        }
        // On success the stream owns fd and closedir releases it. On failure fd still has to be
        // closed here, after errno is saved, because close may overwrite it.
        m_stream = ::fdopendir(fd);
        if (m_stream == nullptr) {
            m_open_error = errno;
            ::close(fd);
        }
    }
    // A copy would close the same stream twice.
    FolderReader(const FolderReader&) = delete;
    FolderReader& operator=(const FolderReader&) = delete;
    ~FolderReader() {
        if (m_stream != nullptr) {
            ::closedir(m_stream);
        }
    }

    int open_error() const { return m_open_error; }

    // The next entry's file name, none at the end; an error code when reading fails.
    [[nodiscard]] std::expected<std::optional<std::string>, int> next() {
        for (;;) {
            // readdir returns null both at the end and on failure, and leaves errno alone at the
            // end, so clearing it first is what tells the two apart.
            errno = 0;
            const dirent* entry = ::readdir(m_stream);
            if (entry == nullptr) {
                if (errno != 0) {
                    return std::unexpected(errno);
                }
                return std::nullopt;
            }
            const std::string_view name = entry->d_name;
            if (name != "." && name != "..") {
                return std::string(name);
            }
        }
    }

  private:
    DIR* m_stream = nullptr;
    int m_open_error = 0;
};

bool is_regular_path(const std::filesystem::path& path) {
    // stat follows links, so a link to a file passes, while a dangling link fails the call and is
    // skipped like a directory or a FIFO.
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// Lists the regular files of `folder` that `make_entry` accepts, then sorts them.
template <class MakeEntry>
[[nodiscard]] LibraryListResult list_folder(const std::filesystem::path& folder, MakeEntry make_entry) {
    FolderReader reader(folder);
    if (reader.open_error() != 0) {
        return std::unexpected(LibraryFolderError{reader.open_error(), folder});
    }
    std::vector<LibraryEntry> entries;
    for (;;) {
        auto name = reader.next();
        if (!name) {
            return std::unexpected(LibraryFolderError{name.error(), folder});
        }
        // The expected carries a read error and the optional inside it the end of the folder; only
        // past both checks is there a name to use.
        if (!*name) {
            break;
        }
        std::filesystem::path path = folder / **name;
        if (!is_regular_path(path)) {
            continue;
        }
        if (std::optional<LibraryEntry> entry = make_entry(std::move(path), **name)) {
            entries.push_back(std::move(*entry));
        }
    }
    // Names that compare equal keep the order in which the folder returned them.
    std::stable_sort(entries.begin(), entries.end(), [](const LibraryEntry& a, const LibraryEntry& b) {
        return compare_file_names(a.name, b.name);
    });
    return entries;
}

}  // namespace

LibraryListResult list_templates(const std::filesystem::path& folder) {
    return list_folder(folder,
                       [](std::filesystem::path path, std::string_view name) -> std::optional<LibraryEntry> {
                           const std::optional<std::string_view> extension = file_name_extension(name);
                           if (!extension || !extension_is(*extension, "kdl")) {
                               return std::nullopt;
                           }
                           return library_entry(std::move(path), {});
                       });
}

LibraryListResult list_stock_images(const std::filesystem::path& folder) {
    return list_folder(
        folder, [](std::filesystem::path path, std::string_view) -> std::optional<LibraryEntry> {
            const std::optional<ImageDimensions> size = read_picture_size(path);
            if (!size) {
                return std::nullopt;
            }
            return library_entry(std::move(path), fmt::format("{}\u00D7{}", size->width, size->height));
        });
}

}  // namespace tessaron::tmpl
