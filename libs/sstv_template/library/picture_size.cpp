#include "sstv_template/library/picture_size.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <span>
#include <string>

#include "sstv_template/picture/image_header.hpp"

namespace tessaron::tmpl {
namespace {

// A read-only descriptor that closes itself, read at offsets.
class HeaderFile final : public HeaderBytes {
  public:
    explicit HeaderFile(const std::filesystem::path& path)
        : m_fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY)) {}
    HeaderFile(const HeaderFile&) = delete;
    HeaderFile& operator=(const HeaderFile&) = delete;
    ~HeaderFile() override {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }

    bool is_regular() const {
        struct stat status {};
        return m_fd >= 0 && ::fstat(m_fd, &status) == 0 && S_ISREG(status.st_mode);
    }

    bool read_at(std::uint64_t offset, std::span<std::uint8_t> out) const override {
        std::size_t done = 0;
        while (done < out.size()) {
            const ssize_t got =
                ::pread(m_fd, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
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

}  // namespace

std::optional<ImageDimensions> read_picture_size(const std::filesystem::path& path) {
    const std::optional<ImageFormat> format = image_format_from_extension(path);
    if (!format || path.native().find('\0') != std::string::npos) {
        return std::nullopt;
    }
    const HeaderFile file(path);
    if (!file.is_regular()) {
        return std::nullopt;
    }
    const auto size = parse_image_header(*format, file);
    if (!size || !check_image_memory(*size)) {
        return std::nullopt;
    }
    return *size;
}

}  // namespace tessaron::tmpl
