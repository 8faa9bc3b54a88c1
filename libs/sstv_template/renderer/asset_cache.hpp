// The compose worker's template picture files: looked up in the template's folder, then in the
// application's assets folder, and kept (found or missing) until the template revision changes,
// so a template repeated every minute for its clock reads each file once.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string_view>

#include "sstv_template/renderer/asset.hpp"

namespace tessaron::tmpl {

// What the compose thread has read per candidate path; paths compare component by component.
class AssetCache {
  public:
    // Empties the cache when `template_revision` differs from the one its entries belong to.
    void prepare(std::uint64_t template_revision);

    // The cached outcome for `path`, or the file read now as far as a picture can need
    // (read_picture_file), refused when its symbolic links lead out of every one of `folders`:
    // found files and missing ones are kept, any other read failure ("failed to read {path}:
    // {reason}", a file far longer than its picture among them) is not.
    AssetLoadOutcome load(const std::filesystem::path& path, std::span<const std::filesystem::path> folders,
                          std::uint64_t template_revision);

  private:
    void prepare_locked(std::uint64_t template_revision);

    std::mutex m_mutex;
    std::uint64_t m_revision = 0;
    std::map<std::filesystem::path, std::optional<AssetEntry>> m_entries;  // nullopt: missing
};

// The AssetSource of one composition.
class TemplateAssetSource final : public AssetSource {
  public:
    TemplateAssetSource(std::filesystem::path template_folder, std::filesystem::path assets_folder,
                        AssetCache& cache, std::uint64_t template_revision);

    // Tries the template folder joined with the reference, then the assets folder joined with the
    // reference less a leading "assets" component. Candidates are built from the reference's
    // components only: a NUL byte, a root or a ".." component fails the load without touching
    // the disk, and a candidate whose symbolic links lead out of both folders fails too.
    AssetLoadOutcome load(std::string_view reference) override;

  private:
    std::filesystem::path m_template_folder;
    std::filesystem::path m_assets_folder;
    AssetCache& m_cache;
    std::uint64_t m_template_revision;
};

}  // namespace tessaron::tmpl
