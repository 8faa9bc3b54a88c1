// Where a picture of w × h pixels lies in a region of W × H points: as large as fits with its
// aspect kept, centred. Nothing fits a region or a picture without area.
#pragma once

#include <cstddef>
#include <optional>

namespace tessaron::app {

// The fitted rectangle, its offset measured from the region's top left corner.
struct FittedPicture {
    float left = 0.0f;
    float top = 0.0f;
    float width = 0.0f;
    float height = 0.0f;

    friend bool operator==(const FittedPicture&, const FittedPicture&) = default;
};

// None when the region or the picture is empty, or the fitted rectangle comes out empty.
std::optional<FittedPicture> fit_picture(std::size_t width, std::size_t height, float region_width,
                                         float region_height);

}  // namespace tessaron::app
