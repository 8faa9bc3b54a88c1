// What a template may ask of one composition, bounded by what a frame can show. Within these
// bounds every template composes in a known time; beyond them it is refused with a message that
// names the layer. They also keep from the rasteriser the numbers it cannot take: a font size
// whose line height overflows the text layout's fixed-point units aborts the whole process, and a
// text stroke billions of pixels wide takes minutes to draw.
#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include "sstv_template/error.hpp"
#include "sstv_template/parser/layer.hpp"
#include "sstv_template/renderer/svg_geometry.hpp"

namespace tessaron::tmpl {

// Every layer counts, groups and the layers inside them alike.
inline constexpr std::size_t MAX_LAYERS = 64;
// Groups inside groups; a layer inside the deepest group sits at this depth.
inline constexpr std::size_t MAX_GROUP_DEPTH = 16;
// Bands of a gradient across the widest frame (800 pixels) stay a dozen pixels wide.
inline constexpr std::size_t MAX_GRADIENT_STOPS = 64;
// Characters (code points) of one text layer once its variables are expanded: three full lines
// of the smallest legible text across the widest frame.
inline constexpr std::size_t MAX_TEXT_CHARACTERS = 512;
// Characters of all text layers of a template together: more legible text than a frame holds.
inline constexpr std::size_t MAX_TEMPLATE_CHARACTERS = 1024;
// The em squares of all characters (characters × font size²) may cover this many frames: glyphs
// beyond that lie outside the frame or on top of each other.
inline constexpr double MAX_TEXT_AREA_IN_FRAMES = 2.0;
// A text's outline as a share of its font size; a wider one fills the letters in.
inline constexpr double MAX_TEXT_STROKE_IN_EM = 0.25;
// Lengths and positions in pixels stay within this many frame sides of the frame's origin; a
// layer further out, or larger, has nothing left to show in it.
inline constexpr double REACH_IN_FRAME_SIDES = 10.0;

// The largest magnitude, in pixels, of any length or position a layer may give on `frame`.
double frame_reach(FrameSize frame);

// How messages name a layer: "layer 2.1 (`text`)" is the first layer of the group that is the
// second top-level layer. `path` is "2.1" there.
std::string layer_label(std::string_view path, const Layer& layer);

// Refuses the layer that makes `count` layers in all once there are more than MAX_LAYERS, and a
// group with MAX_GROUP_DEPTH groups around it already (`depth`).
[[nodiscard]] std::expected<void, TemplateError> check_layer_place(const Layer& layer, std::size_t count,
                                                                   std::size_t depth, std::string_view label);

// Refuses a gradient fill of more than MAX_GRADIENT_STOPS stops and any length of the layer that
// lies beyond frame_reach once resolved (for a text layer also its line advance, leading × size),
// and a text stroke wider than MAX_TEXT_STROKE_IN_EM. A group's own position is checked, not its
// layers. A length that cannot be resolved is left to the SVG writer to report. `label` names the
// layer. Compose thread.
[[nodiscard]] std::expected<void, TemplateError> check_layer_bounds(const Layer& layer, FrameSize frame,
                                                                    std::string_view label);

// What the text layers of one rendering have drawn so far.
struct TextSpent {
    std::size_t characters = 0;  // code points
    double glyph_area = 0.0;     // characters × font size², in square pixels
};

// Adds a text layer's expanded `text` at `font_size` pixels to `spent` and refuses a text above
// MAX_TEXT_CHARACTERS, or totals above MAX_TEMPLATE_CHARACTERS or MAX_TEXT_AREA_IN_FRAMES.
[[nodiscard]] std::expected<void, TemplateError> spend_text(std::string_view text, double font_size,
                                                            FrameSize frame, TextSpent& spent,
                                                            std::string_view label);

}  // namespace tessaron::tmpl
