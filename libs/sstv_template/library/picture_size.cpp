#include "sstv_template/library/picture_size.hpp"

#include "sstv_template/library/file_extension.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace tessaron::tmpl {
namespace {

// A read-only descriptor that closes itself.
class OpenFile {
  public:
    explicit OpenFile(const std::filesystem::path& path)
        : m_fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY)) {}
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    ~OpenFile() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }

    bool is_regular() const {
        struct stat status {};
        return m_fd >= 0 && ::fstat(m_fd, &status) == 0 && S_ISREG(status.st_mode);
    }

    // Fills `bytes` from `offset`; false when the file ends first or the read fails.
    bool read_at(std::uint64_t offset, std::span<std::uint8_t> bytes) const {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t got =
                ::pread(m_fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
            if (got <= 0) {
                return false;
            }
            done += static_cast<std::size_t>(got);
        }
        return true;
    }

  private:
    int m_fd;
};

std::uint32_t big_endian_16(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 8) | p[1];
}
std::uint32_t big_endian_32(const std::uint8_t* p) {
    return (big_endian_16(p) << 16) | big_endian_16(p + 2);
}
std::uint32_t little_endian_16(const std::uint8_t* p) {
    return (std::uint32_t{p[1]} << 8) | p[0];
}
std::uint32_t little_endian_24(const std::uint8_t* p) {
    return (std::uint32_t{p[2]} << 16) | little_endian_16(p);
}
std::uint32_t little_endian_32(const std::uint8_t* p) {
    return (little_endian_16(p + 2) << 16) | little_endian_16(p);
}

std::optional<PictureSize> png_size(const OpenFile& file) {
    static constexpr std::array<std::uint8_t, 16> START{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n',
                                                        0,    0,   0,   13,  'I',  'H',  'D',  'R'};
    std::array<std::uint8_t, 24> header{};
    if (!file.read_at(0, header) || !std::equal(START.begin(), START.end(), header.begin())) {
        return std::nullopt;
    }
    return PictureSize{big_endian_32(&header[16]), big_endian_32(&header[20])};
}

// Walks the marker segments up to the first start-of-frame; the scan data never comes first.
std::optional<PictureSize> jpeg_size(const OpenFile& file) {
    std::array<std::uint8_t, 2> start{};
    if (!file.read_at(0, start) || start[0] != 0xFF || start[1] != 0xD8) {
        return std::nullopt;
    }
    std::uint64_t offset = 2;
    for (;;) {
        std::array<std::uint8_t, 1> byte{};
        if (!file.read_at(offset, byte) || byte[0] != 0xFF) {
            return std::nullopt;
        }
        std::uint8_t marker = 0xFF;
        while (marker == 0xFF) {  // fill bytes may precede a marker
            if (!file.read_at(++offset, byte)) {
                return std::nullopt;
            }
            marker = byte[0];
        }
        ++offset;
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            continue;  // markers without a length
        }
        if (marker == 0xD8 || marker == 0xD9 || marker == 0xDA || marker == 0x00) {
            return std::nullopt;  // a second start, the end or the scan before any frame header
        }
        std::array<std::uint8_t, 7> segment{};
        if (!file.read_at(offset, std::span(segment).first(2))) {
            return std::nullopt;
        }
        const std::uint32_t length = big_endian_16(segment.data());
        if (length < 2) {
            return std::nullopt;
        }
        const bool frame =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            if (length < 8 || !file.read_at(offset, segment)) {
                return std::nullopt;
            }
            return PictureSize{big_endian_16(&segment[5]), big_endian_16(&segment[3])};
        }
        offset += length;
    }
}

std::optional<PictureSize> bmp_size(const OpenFile& file) {
    std::array<std::uint8_t, 26> header{};
    if (!file.read_at(0, std::span(header).first(22)) || header[0] != 'B' || header[1] != 'M') {
        return std::nullopt;
    }
    const std::uint32_t info_size = little_endian_32(&header[14]);
    if (info_size == 12) {  // the OS/2 core header keeps 16-bit sizes
        return PictureSize{little_endian_16(&header[18]), little_endian_16(&header[20])};
    }
    if (info_size < 40 || !file.read_at(0, header)) {
        return std::nullopt;
    }
    const auto width = static_cast<std::int32_t>(little_endian_32(&header[18]));
    const auto height = static_cast<std::int32_t>(little_endian_32(&header[22]));
    if (width <= 0 || height == 0 || height == INT32_MIN) {
        return std::nullopt;
    }
    // A negative height marks rows stored top-down.
    return PictureSize{static_cast<std::uint32_t>(width),
                       static_cast<std::uint32_t>(height < 0 ? -height : height)};
}

std::optional<PictureSize> webp_size(const OpenFile& file) {
    std::array<std::uint8_t, 30> header{};
    if (!file.read_at(0, header) || !std::equal(header.begin(), header.begin() + 4, "RIFF") ||
        !std::equal(header.begin() + 8, header.begin() + 12, "WEBP")) {
        return std::nullopt;
    }
    const std::uint8_t* chunk = &header[12];
    const std::uint8_t* data = &header[20];
    if (std::equal(chunk, chunk + 4, "VP8 ")) {  // lossy: a key frame's start code, then 14-bit sizes
        if (data[3] != 0x9D || data[4] != 0x01 || data[5] != 0x2A) {
            return std::nullopt;
        }
        return PictureSize{little_endian_16(&data[6]) & 0x3FFF, little_endian_16(&data[8]) & 0x3FFF};
    }
    if (std::equal(chunk, chunk + 4, "VP8L")) {  // lossless: 14 bits each of width − 1 and height − 1
        if (data[0] != 0x2F) {
            return std::nullopt;
        }
        const std::uint32_t bits = little_endian_32(&data[1]);
        return PictureSize{(bits & 0x3FFF) + 1, ((bits >> 14) & 0x3FFF) + 1};
    }
    if (std::equal(chunk, chunk + 4, "VP8X")) {  // extended: 24 bits each of the canvas size − 1
        return PictureSize{little_endian_24(&data[4]) + 1, little_endian_24(&data[7]) + 1};
    }
    return std::nullopt;
}

std::optional<PictureSize> read_header(PictureFormat format, const OpenFile& file) {
    switch (format) {
        case PictureFormat::Png:
            return png_size(file);
        case PictureFormat::Jpeg:
            return jpeg_size(file);
        case PictureFormat::Bmp:
            return bmp_size(file);
        case PictureFormat::WebP:
            return webp_size(file);
    }
    return std::nullopt;
}

}  // namespace

std::optional<PictureFormat> picture_format_from_extension(std::string_view extension) {
    struct Spelling {
        std::string_view extension;
        PictureFormat format;
    };
    static constexpr Spelling SPELLINGS[] = {{"png", PictureFormat::Png},
                                             {"jpg", PictureFormat::Jpeg},
                                             {"jpeg", PictureFormat::Jpeg},
                                             {"bmp", PictureFormat::Bmp},
                                             {"webp", PictureFormat::WebP}};
    for (const auto& spelling : SPELLINGS) {
        if (extension_is(extension, spelling.extension)) {
            return spelling.format;
        }
    }
    return std::nullopt;
}

std::optional<PictureSize> read_picture_size(const std::filesystem::path& path) {
    const std::filesystem::path file_name = path.filename();
    const std::optional<std::string_view> extension = file_name_extension(file_name.native());
    const std::optional<PictureFormat> format =
        extension ? picture_format_from_extension(*extension) : std::nullopt;
    if (!format || path.native().find('\0') != std::string::npos) {
        return std::nullopt;
    }
    const OpenFile file(path);
    if (!file.is_regular()) {
        return std::nullopt;
    }
    const std::optional<PictureSize> size = read_header(*format, file);
    if (!size || size->width == 0 || size->height == 0 ||
        std::uint64_t{size->width} * size->height * 4 > PICTURE_MEMORY_LIMIT) {
        return std::nullopt;
    }
    return size;
}

}  // namespace tessaron::tmpl
