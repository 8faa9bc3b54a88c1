// The library side of the application state: both lists, their selections, the message the
// library view shows, the revision counters carried in every composition request, and the
// receiving end of the newest scan with the scan threads not yet ended. Used on the UI thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/worker_handle.hpp"
#include "sstv_template/library/library_entry.hpp"
#include "values/notice.hpp"
#include "worker/library_state/library_channel.hpp"

namespace tessaron::app {

struct LibraryState {
    std::vector<tmpl::LibraryEntry> template_list;
    std::vector<tmpl::LibraryEntry> stock_list;
    std::optional<std::size_t> template_selection;
    std::optional<std::size_t> stock_selection;
    std::optional<Notice> message;
    std::uint64_t template_revision = 0;
    std::uint64_t stock_revision = 0;
    std::optional<LibraryChannelEnd> receiver;  // present while a scan's listing is awaited
    std::vector<base::WorkerHandle> scans;      // threads "tessaron-sstv-library", superseded ones too
    std::filesystem::path templates_folder;
    std::filesystem::path stocks_folder;
};

}  // namespace tessaron::app
