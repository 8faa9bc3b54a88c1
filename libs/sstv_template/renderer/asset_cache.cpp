#include "sstv_template/renderer/asset_cache.hpp"

#include <cerrno>
#include <cstring>
#include <expected>
#include <string>
#include <utility>

#include "sstv_template/folder_file.hpp"
#include "sstv_template/path_key.hpp"
#include "sstv_template/picture/picture_file.hpp"

namespace tessaron::tmpl {
namespace {

constexpr std::string_view OUTSIDE_THE_FOLDERS = "a symbolic link leads outside the template's folders";

std::string read_failure_text(const std::filesystem::path& path, std::string_view reason) {
    return "failed to read " + display_path(path) + ": " + std::string(reason);
}

// The picture file at `path` if its links keep it inside `folders`, read only as far as its
// picture can need.
[[nodiscard]] std::expected<std::vector<std::uint8_t>, FileReadError> read_picture_inside(
    const std::filesystem::path& path, std::span<const std::filesystem::path> folders) {
    const auto real_path = resolve_inside(path, folders, OUTSIDE_THE_FOLDERS);
    if (!real_path) {
        return std::unexpected(real_path.error());
    }
    return read_picture_file(*real_path, std::nullopt);
}

// The reference as a relative path of plain components ("." dropped), or why it cannot be one.
[[nodiscard]] std::expected<std::filesystem::path, std::string> reference_components(
    std::string_view reference) {
    if (reference.find('\0') != std::string_view::npos) {
        return std::unexpected(std::strerror(EINVAL));
    }
    std::filesystem::path relative;
    for (const std::filesystem::path& component : std::filesystem::path(reference)) {
        if (component == "..") {
            return std::unexpected("the reference leaves the template folder");
        }
        if (component.has_root_path()) {
            return std::unexpected("the reference is not relative to the template folder");
        }
        if (!component.empty() && component != ".") {
            relative /= component;
        }
    }
    return relative;
}

std::filesystem::path without_leading_assets(const std::filesystem::path& relative) {
    auto component = relative.begin();
    if (component == relative.end() || *component != "assets") {
        return relative;
    }
    std::filesystem::path rest;
    for (++component; component != relative.end(); ++component) {
        rest /= *component;
    }
    return rest;
}

}  // namespace

void AssetCache::prepare(std::uint64_t template_revision) {
    const std::lock_guard lock(m_mutex);
    prepare_locked(template_revision);
}

void AssetCache::prepare_locked(std::uint64_t template_revision) {
    if (m_revision != template_revision) {
        m_entries.clear();
        m_revision = template_revision;
    }
}

AssetLoadOutcome AssetCache::load(const std::filesystem::path& path,
                                  std::span<const std::filesystem::path> folders,
                                  std::uint64_t template_revision) {
    const std::lock_guard lock(m_mutex);
    prepare_locked(template_revision);
    const std::filesystem::path key = path_key(path);
    if (const auto cached = m_entries.find(key); cached != m_entries.end()) {
        if (cached->second) {
            return *cached->second;
        }
        return AssetMissing{};
    }
    auto bytes = read_picture_inside(path, folders);
    if (!bytes) {
        if (bytes.error().not_found) {
            m_entries.emplace(key, std::nullopt);
            return AssetMissing{};
        }
        return AssetReadFailure{read_failure_text(path, bytes.error().message)};
    }
    AssetEntry entry{std::make_shared<const std::vector<std::uint8_t>>(std::move(*bytes))};
    m_entries.emplace(key, entry);
    return entry;
}

TemplateAssetSource::TemplateAssetSource(std::filesystem::path template_folder,
                                         std::filesystem::path assets_folder, AssetCache& cache,
                                         std::uint64_t template_revision)
    : m_template_folder(std::move(template_folder)),
      m_assets_folder(std::move(assets_folder)),
      m_cache(cache),
      m_template_revision(template_revision) {}

AssetLoadOutcome TemplateAssetSource::load(std::string_view reference) {
    const auto relative = reference_components(reference);
    if (!relative) {
        return AssetReadFailure{
            read_failure_text(m_template_folder / std::string(reference), relative.error())};
    }
    const std::filesystem::path candidates[] = {m_template_folder / *relative,
                                                m_assets_folder / without_leading_assets(*relative)};
    const std::filesystem::path folders[] = {m_template_folder, m_assets_folder};
    for (const std::filesystem::path& candidate : candidates) {
        AssetLoadOutcome outcome = m_cache.load(candidate, folders, m_template_revision);
        if (!std::holds_alternative<AssetMissing>(outcome)) {
            return outcome;
        }
    }
    return AssetMissing{};
}

}  // namespace tessaron::tmpl
