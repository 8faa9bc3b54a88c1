// Template picture files between the disk and the SVG document: the source the SVG writer asks
// for a file's bytes, the entry that keeps a file's bytes and its one decoding, and the check
// that turns a PNG, JPEG, WebP or BMP file into a picture the SVG reader can draw.
#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "sstv_template/error.hpp"

namespace tessaron::tmpl {

using SharedBytes = std::shared_ptr<const std::vector<std::uint8_t>>;

enum class ImageKind : std::uint8_t { Png = 0, Jpeg = 1, WebP = 2 };

// One encoded picture the SVG document refers to by href.
struct RegisteredImage {
    SharedBytes bytes;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    ImageKind kind = ImageKind::Png;
};

// Filled at most once, even by racing callers; a filled slot is read without a lock.
class DecodedImageSlot {
  public:
    const RegisteredImage* get() const {
        return m_filled.load(std::memory_order_acquire) ? &*m_image : nullptr;
    }
    // Stores `image` unless the slot is already filled; returns what the slot holds.
    const RegisteredImage& fill(RegisteredImage image);

  private:
    std::mutex m_mutex;
    std::optional<RegisteredImage> m_image;
    std::atomic<bool> m_filled{false};
};

// The pictures made from one file for the rasteriser, one per size it is handed over at. A
// template asks for one size per frame size it is drawn on, so every one is kept while the entry
// lives. Any thread.
class FittedImages {
  public:
    std::optional<RegisteredImage> find(std::uint32_t width, std::uint32_t height) const;
    // Stores `image` unless one of its size is stored already; returns the stored one.
    RegisteredImage store(RegisteredImage image);

  private:
    mutable std::mutex m_mutex;
    std::map<std::pair<std::uint32_t, std::uint32_t>, RegisteredImage> m_images;
};

// A file read for a template; copies share the bytes, the decoding slot and the fitted pictures.
struct AssetEntry {
    SharedBytes bytes;
    std::shared_ptr<DecodedImageSlot> decoded = std::make_shared<DecodedImageSlot>();
    std::shared_ptr<FittedImages> fitted = std::make_shared<FittedImages>();
};

struct AssetMissing {};
struct AssetReadFailure {
    std::string message;
};
using AssetLoadOutcome = std::variant<AssetEntry, AssetMissing, AssetReadFailure>;

// Where the SVG writer gets template picture files. `reference` is an image layer's path as the
// template writes it. One thread at a time.
class AssetSource {
  public:
    virtual ~AssetSource() = default;
    virtual AssetLoadOutcome load(std::string_view reference) = 0;
};

// The picture in `entry`, decoded once and kept in its slot. The format comes from the first
// bytes, never the file name. PNG, JPEG and WebP keep their bytes (only the header is read, and
// its size is checked against the 512 MiB limit); a BMP is decoded and re-encoded as PNG, RGBA
// when it carries alpha and RGB otherwise, so that it takes the stock picture's memory limit.
// `reference` appears only in messages. A failure leaves the slot empty. Compose thread.
[[nodiscard]] std::expected<RegisteredImage, TemplateError> decode_template_asset(const AssetEntry& entry,
                                                                                  std::string_view reference);

}  // namespace tessaron::tmpl
