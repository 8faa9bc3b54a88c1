/*
 * Measures one layer at a time against the limits in the header and returns either nothing or a
 * single TemplateError, whose message starts with the caller's label. check_layer_bounds hands the
 * layer's numbers to a LayerCheck, which resolves lengths to pixels on the given frame and
 * remembers only the first failure, so the order of its calls decides which message a layer with
 * several faults gets. spend_text instead adds to totals the caller owns, so the text layers of
 * one rendering must share one TextSpent. The remaining functions keep no state.
 */
#include "sstv_template/renderer/layer_bounds.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <type_traits>
#include <variant>

namespace tessaron::tmpl {
namespace {

// The variant's index picks the name, so NAMES must follow the order of the alternatives in
// Layer::kind. The assertion catches a differing count, not a differing order.
std::string_view kind_name(const Layer& layer) {
    static constexpr std::string_view NAMES[] = {"image",   "rximage", "text", "rect",
                                                 "ellipse", "line",    "group"};
    static_assert(std::size(NAMES) == std::variant_size_v<decltype(Layer::kind)>);
    return NAMES[layer.kind.index()];
}

// Walks the numbers of one layer and keeps the first that is out of bounds.
class LayerCheck {
  public:
    // Keeps only a view of `label`, so the text behind it must outlive the check.
    LayerCheck(FrameSize frame, std::string_view label)
        : m_frame(frame), m_reach(frame_reach(frame)), m_label(label) {}

    void pixels(std::string_view what, double value) {
        // A value exactly at the reach passes, on either side of the origin: on a 200 × 100 frame
        // 2000 and -2000 pass, 2000.5 does not. Once a failure is held, later values are ignored.
        if (!m_failure && std::abs(value) > m_reach) {
            m_failure = TemplateError::invalid_template(
                fmt::format("{}: {} of {} px is beyond the {} px a {} × {} frame allows", m_label, what,
                            value, m_reach, m_frame.width, m_frame.height));
        }
    }

    // A length that does not resolve is the SVG writer's to report, with its own message.
    void length(std::string_view what, const Length& length, std::optional<double> font_size = std::nullopt) {
        if (const auto resolved = resolve_length(length, m_frame, font_size)) {
            pixels(what, *resolved);
        }
    }

    void length(std::string_view what, const std::optional<Length>& length) {
        // An absent length sets no bound to check. The call needs `this->` because the parameter
        // hides the method of the same name.
        if (length) {
            this->length(what, *length);
        }
    }

    void position(const Position& position, std::string_view name,
                  std::optional<double> font_size = std::nullopt) {
        length(fmt::format("{} x", name), position.x, font_size);
        length(fmt::format("{} y", name), position.y, font_size);
    }

    void size(const LayerSize& size) {
        length("size width", size.width);
        length("size height", size.height);
        length("size radius", size.radius);
    }

    void stroke(const std::optional<Stroke>& stroke, std::optional<double> font_size = std::nullopt) {
        if (stroke) {
            length("stroke width", stroke->width, font_size);
        }
    }

    // A fill that is neither linear nor radial leaves `stops` at 0 and passes. A gradient of 64
    // stops passes, one of 65 is refused.
    void fill(const Fill& fill) {
        if (m_failure) {
            return;
        }
        std::size_t stops = 0;
        if (const auto* linear = std::get_if<LinearFill>(&fill)) {
            stops = linear->stops.size();
        } else if (const auto* radial = std::get_if<RadialFill>(&fill)) {
            stops = radial->stops.size();
        }
        if (stops > MAX_GRADIENT_STOPS) {
            m_failure = TemplateError::invalid_template(
                fmt::format("{}: a gradient may hold at most {} stops, this one holds {}", m_label,
                            MAX_GRADIENT_STOPS, stops));
        }
    }

    void text(const TextLayer& text) {
        // The font size comes first because the (em) lengths below are multiples of it. It gets no
        // font size itself, so one given in (em) does not resolve, and the layer is then left
        // without further checks here.
        const auto font_size = resolve_length(text.font.size, m_frame, std::nullopt);
        if (!font_size) {
            return;
        }
        pixels("font size", *font_size);
        // Leading is a plain factor: 200.5 on a 10 pixel font gives 2005 pixels, beyond the 2000
        // of a 200 × 100 frame.
        pixels("line advance (leading × font size)", text.font.leading * *font_size);
        position(text.position, "position", *font_size);
        stroke(text.stroke, *font_size);
        // A second, tighter bound than the reach stroke() has just applied. At a 10 pixel font the
        // limit is 2.5 pixels, so (em)0.25 passes and (em)0.5, 5 pixels, is refused. Skipping it
        // after a failure keeps the earlier message.
        if (text.stroke && !m_failure) {
            const auto width = resolve_length(text.stroke->width, m_frame, *font_size);
            if (width && *width > MAX_TEXT_STROKE_IN_EM * *font_size) {
                m_failure = TemplateError::invalid_template(
                    fmt::format("{}: stroke width of {} px is more than {} of the {} px font size", m_label,
                                *width, MAX_TEXT_STROKE_IN_EM, *font_size));
            }
        }
        fill(text.fill);
    }

    // Moves the stored error out, so it is callable only on an expiring check, through std::move,
    // as the last use.
    [[nodiscard]] std::expected<void, TemplateError> result() && {
        if (m_failure) {
            return std::unexpected(std::move(*m_failure));
        }
        return {};
    }

  private:
    FrameSize m_frame;
    double m_reach;
    std::string_view m_label;
    std::optional<TemplateError> m_failure;
};

}  // namespace

double frame_reach(FrameSize frame) {
    // The longer side counts for both axes: a 200 × 100 frame reaches 2000 pixels vertically too.
    return REACH_IN_FRAME_SIDES * std::max(frame.width, frame.height);
}

std::string layer_label(std::string_view path, const Layer& layer) {
    return fmt::format("layer {} (`{}`)", path, kind_name(layer));
}

std::expected<void, TemplateError> check_layer_place(const Layer& layer, std::size_t count, std::size_t depth,
                                                     std::string_view label) {
    // `count` already includes this layer, so the 64th passes and the 65th is refused. This is
    // tested before the depth, so its message wins when both limits are broken.
    if (count > MAX_LAYERS) {
        return std::unexpected(TemplateError::invalid_template(
            fmt::format("{}: a template may hold at most {} layers, groups and the layers in them alike",
                        label, MAX_LAYERS)));
    }
    // Only groups are held to the depth: one with 15 groups around it passes, one with 16 does
    // not, while another layer may sit at depth 16.
    if (std::holds_alternative<GroupLayer>(layer.kind) && depth >= MAX_GROUP_DEPTH) {
        return std::unexpected(TemplateError::invalid_template(
            fmt::format("{}: groups may nest at most {} deep", label, MAX_GROUP_DEPTH)));
    }
    return {};
}

std::expected<void, TemplateError> check_layer_bounds(const Layer& layer, FrameSize frame,
                                                      std::string_view label) {
    LayerCheck check(frame, label);
    std::visit(
        [&](const auto& kind) {
            using Kind = std::decay_t<decltype(kind)>;
            // The kinds have different members, so the branches must be chosen at compile time.
            // The last one serves groups, whose position may be absent.
            if constexpr (std::is_same_v<Kind, ImageLayer> || std::is_same_v<Kind, RxImageLayer>) {
                check.position(kind.position, "position");
                check.size(kind.size);
            } else if constexpr (std::is_same_v<Kind, TextLayer>) {
                check.text(kind);
            } else if constexpr (std::is_same_v<Kind, RectLayer> || std::is_same_v<Kind, EllipseLayer>) {
                check.position(kind.position, "position");
                check.size(kind.size);
                check.stroke(kind.stroke);
                if (kind.fill) {
                    check.fill(*kind.fill);
                }
            } else if constexpr (std::is_same_v<Kind, LineLayer>) {
                check.position(kind.start, "start");
                check.position(kind.end, "end");
                check.stroke(kind.stroke);
            } else if (kind.position) {
                check.position(*kind.position, "position");
            }
        },
        layer.kind);
    return std::move(check).result();
}

std::expected<void, TemplateError> spend_text(std::string_view text, double font_size, FrameSize frame,
                                              TextSpent& spent, std::string_view label) {
    // Every byte but a UTF-8 continuation byte starts a code point.
    const auto characters = static_cast<std::size_t>(std::ranges::count_if(
        text, [](char byte) { return (static_cast<unsigned char>(byte) & 0xC0) != 0x80; }));
    // Tested before anything is added, so a text too long by itself leaves `spent` as it was.
    if (characters > MAX_TEXT_CHARACTERS) {
        return std::unexpected(TemplateError::invalid_template(
            fmt::format("{}: a text layer may hold at most {} characters, this one holds {}", label,
                        MAX_TEXT_CHARACTERS, characters)));
    }
    // The totals grow before they are compared, so a text refused from here on stays counted in
    // `spent`.
    spent.characters += characters;
    if (spent.characters > MAX_TEMPLATE_CHARACTERS) {
        return std::unexpected(TemplateError::invalid_template(
            fmt::format("{}: the text layers of a template may hold at most {} characters together", label,
                        MAX_TEMPLATE_CHARACTERS)));
    }
    spent.glyph_area += static_cast<double>(characters) * font_size * font_size;
    // Reaching the limit exactly is allowed: on a 200 × 100 frame one character at 200 pixels
    // covers 40,000 square pixels, just the two frames permitted. The product starts from a
    // double, so the frame's sides are not multiplied as integers.
    if (spent.glyph_area > MAX_TEXT_AREA_IN_FRAMES * frame.width * frame.height) {
        return std::unexpected(TemplateError::invalid_template(fmt::format(
            "{}: the characters of the text layers, each a square of its font size, would cover the {} × {} "
            "frame more than {} times",
            label, frame.width, frame.height, MAX_TEXT_AREA_IN_FRAMES)));
    }
    return {};
}

}  // namespace tessaron::tmpl
