// The layer model of a transmit template: what parsing a template yields and what the SVG writer
// draws, bottom layer first. Lengths keep their units; they become pixels once the frame size is known.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace tessaron::tmpl {

enum class LengthUnit : std::uint8_t {
    FrameWidth,   // (fw): percent of the frame width
    FrameHeight,  // (fh): percent of the frame height
    Em,           // (em): multiples of the text layer's font size
};

struct Length {
    double value = 0.0;  // finite
    LengthUnit unit = LengthUnit::FrameWidth;
    friend bool operator==(const Length&, const Length&) = default;
};

enum class Anchor : std::uint8_t {
    TopLeft,
    TopCenter,
    TopRight,
    Center,
    BottomLeft,
    BottomCenter,
    BottomRight,
};

// Which fields a position-like node may set: Full all four; Offset (a group's position) all but the
// anchor; Point (a line's start and end) only x and y.
enum class PositionForm : std::uint8_t { Full, Offset, Point };

struct Position {
    Length x;
    Length y;
    Anchor anchor = Anchor::TopLeft;
    double rotate = 0.0;  // degrees
    friend bool operator==(const Position&, const Position&) = default;
};

enum class Fit : std::uint8_t { Contain, Cover, Stretch, Preserve };

// Picture: image and rximage, one dimension may be left to the picture's proportions. Rectangle and
// Oval need both; only an oval refuses a corner radius.
enum class SizeRule : std::uint8_t { Picture, Rectangle, Oval };

struct LayerSize {
    std::optional<Length> width;   // >= 0
    std::optional<Length> height;  // >= 0
    Fit fit = Fit::Contain;
    std::optional<Length> radius;  // >= 0, the corner radius
    friend bool operator==(const LayerSize&, const LayerSize&) = default;
};

struct Color {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    std::uint8_t alpha = 255;
    friend bool operator==(const Color&, const Color&) = default;
};

struct GradientStop {
    double offset = 0.0;  // 0 to 1; never smaller than the previous stop's
    Color color;
    friend bool operator==(const GradientStop&, const GradientStop&) = default;
};

struct LinearFill {
    double angle = 0.0;               // degrees
    std::vector<GradientStop> stops;  // two or more
    friend bool operator==(const LinearFill&, const LinearFill&) = default;
};

struct RadialFill {
    std::vector<GradientStop> stops;  // two or more
    friend bool operator==(const RadialFill&, const RadialFill&) = default;
};

struct SolidFill {
    Color color;
    friend bool operator==(const SolidFill&, const SolidFill&) = default;
};

using Fill = std::variant<LinearFill, RadialFill, SolidFill>;

enum class FontStyle : std::uint8_t { Normal, Italic };

struct Font {
    std::string family;          // non-empty; whether it is installed is checked at render time
    Length size;                 // >= 0
    std::uint16_t weight = 400;  // 1 to 1000
    FontStyle style = FontStyle::Normal;
    double leading = 1.2;  // >= 0, line spacing of multi-line text as a factor of the size
    friend bool operator==(const Font&, const Font&) = default;
};

struct Stroke {
    Color color;
    Length width;  // >= 0
    friend bool operator==(const Stroke&, const Stroke&) = default;
};

enum class ClipShape : std::uint8_t { Circle, Ellipse };

struct Layer;

struct ImageLayer {
    std::string path;  // as written, relative to the template folder and confined to it
    Position position;
    LayerSize size;
    std::optional<ClipShape> clip;
    friend bool operator==(const ImageLayer&, const ImageLayer&) = default;
};

// The last received picture, supplied at render time.
struct RxImageLayer {
    Position position;
    LayerSize size;
    std::optional<ClipShape> clip;
    friend bool operator==(const RxImageLayer&, const RxImageLayer&) = default;
};

struct TextLayer {
    std::string text;  // as written: `${…}` references are expanded at render time
    Font font;
    Fill fill;
    Position position;
    std::optional<Stroke> stroke;
    friend bool operator==(const TextLayer&, const TextLayer&) = default;
};

// A rect or an ellipse: at least one of fill and stroke is present.
struct ShapeLayer {
    Position position;
    LayerSize size;
    std::optional<Fill> fill;
    std::optional<Stroke> stroke;
    friend bool operator==(const ShapeLayer&, const ShapeLayer&) = default;
};

struct RectLayer : ShapeLayer {
    friend bool operator==(const RectLayer&, const RectLayer&) = default;
};

struct EllipseLayer : ShapeLayer {
    friend bool operator==(const EllipseLayer&, const EllipseLayer&) = default;
};

struct LineLayer {
    Position start;  // Point form
    Position end;    // Point form
    Stroke stroke;
    friend bool operator==(const LineLayer&, const LineLayer&) = default;
};

struct GroupLayer {
    std::vector<Layer> layers;         // one or more, bottom first
    std::optional<Position> position;  // Offset form
    friend bool operator==(const GroupLayer&, const GroupLayer&);
};

struct Layer {
    std::variant<ImageLayer, RxImageLayer, TextLayer, RectLayer, EllipseLayer, LineLayer, GroupLayer> kind;
    friend bool operator==(const Layer&, const Layer&) = default;
};

inline bool operator==(const GroupLayer& a, const GroupLayer& b) {
    return a.layers == b.layers && a.position == b.position;
}

struct Template {
    std::vector<Layer> layers;  // top-level layers in document order, bottom first
    friend bool operator==(const Template&, const Template&) = default;
};

}  // namespace tessaron::tmpl
