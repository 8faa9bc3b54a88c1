// Listing speed of the stock-picture library: a folder of 2,000 pictures (JPEG, PNG, BMP and
// WebP headers over real 640 × 480 JPEG and PNG files) probed and sorted, as a refresh does it.
// The folder lies in the temporary folder (TMPDIR) and is removed at the end.
#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <stb/stb_image_write.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "sstv_template/library/folder_listing.hpp"

namespace {

constexpr int PICTURES = 2000;

void append_bytes(void* context, void* data, int size) {
    auto* bytes = static_cast<std::vector<std::uint8_t>*>(context);
    bytes->insert(bytes->end(), static_cast<std::uint8_t*>(data), static_cast<std::uint8_t*>(data) + size);
}

class PictureFolder {
  public:
    PictureFolder()
        : m_path(std::filesystem::temp_directory_path() /
                 fmt::format("tessaron-library-bench-{}", ::getpid())) {
        std::filesystem::remove_all(m_path);
        std::filesystem::create_directories(m_path);
        std::vector<std::uint8_t> pixels(640 * 480 * 3);
        for (std::size_t i = 0; i < pixels.size(); ++i) {
            pixels[i] = static_cast<std::uint8_t>(i * 7 % 251);
        }
        std::vector<std::uint8_t> jpeg;
        std::vector<std::uint8_t> png;
        stbi_write_jpg_to_func(append_bytes, &jpeg, 640, 480, 3, pixels.data(), 90);
        stbi_write_png_to_func(append_bytes, &png, 640, 480, 3, pixels.data(), 640 * 3);
        for (int i = 0; i < PICTURES; ++i) {
            const bool as_png = i % 4 == 0;
            const std::vector<std::uint8_t>& bytes = as_png ? png : jpeg;
            const std::string name = fmt::format("{}{:04}.{}", i % 3 == 0 ? "Photo \u00C4" : "photo \u00E4",
                                                 i, as_png ? "png" : "JPG");
            std::ofstream(m_path / name, std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()),
                       static_cast<std::streamsize>(bytes.size()));
        }
    }
    PictureFolder(const PictureFolder&) = delete;
    PictureFolder& operator=(const PictureFolder&) = delete;
    // Some 366 MB: left behind, every run would add that much to the temporary folder.
    ~PictureFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }

    const std::filesystem::path& path() const { return m_path; }

  private:
    std::filesystem::path m_path;
};

void BM_ListTwoThousandStockPictures(benchmark::State& state) {
    const PictureFolder folder;
    std::size_t listed = 0;
    for (auto _ : state) {
        auto entries = tessaron::tmpl::list_stock_images(folder.path());
        if (!entries) {
            state.SkipWithError("the picture folder did not list");
            return;
        }
        listed = entries->size();
        benchmark::DoNotOptimize(entries);
    }
    state.counters["listed"] = static_cast<double>(listed);
}
BENCHMARK(BM_ListTwoThousandStockPictures)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
