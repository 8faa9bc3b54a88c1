/*
 * Draws a button of the kit and paints an icon over it from plain shapes, so no icon font is
 * needed. The shapes scale with the font size, not with the button, and are centred on the
 * button's rectangle.
 */
#include "ui/widgets/icon_button.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tessaron::app {
namespace {

// A folder a little wider than high: a tab on the back's left, the body below it.
void draw_folder(ImDrawList& drawing, ImVec2 centre, float glyph, ImU32 colour) {
    const float width = glyph * 0.8f;
    const float height = glyph * 0.6f;
    // With a glyph of 20 around (0, 0) the body spans (-8, -4) to (8, 6) and the tab (-8, -7) to
    // (-1.6, -3). The tab reaches one pixel into the body so that no seam shows.
    const ImVec2 body_min(centre.x - width * 0.5f, centre.y - height * 0.5f + glyph * 0.1f);
    const ImVec2 body_max(centre.x + width * 0.5f, centre.y + height * 0.5f);
    const ImVec2 tab_min(body_min.x, body_min.y - glyph * 0.15f);
    const ImVec2 tab_max(body_min.x + width * 0.4f, body_min.y + 1.0f);
    const float rounding = glyph * 0.08f;
    drawing.AddRectFilled(tab_min, tab_max, colour, rounding, ImDrawFlags_RoundCornersTop);
    drawing.AddRectFilled(body_min, body_max, colour, rounding);
}

// Most of a circle, clockwise from just right of the top round to just left of it, with the
// arrow head at that end pointing on clockwise.
void draw_refresh(ImDrawList& drawing, ImVec2 centre, float glyph, ImU32 colour) {
    constexpr float pi = std::numbers::pi_v<float>;
    const float radius = glyph * 0.3f;
    const float thickness = std::max(glyph * 0.09f, 1.0f);
    // Angles grow clockwise from the right, so -pi/2 is the top. The arc starts 0.35 radians after
    // it and ends 0.7 before it, leaving a gap of 1.05 radians, about 60 degrees, for the arrow
    // head.
    const float start = -pi * 0.5f + 0.35f;
    const float end = -pi * 0.5f + pi * 2.0f - 0.7f;
    drawing.PathArcTo(centre, radius, start, end, 24);
    drawing.PathStroke(colour, ImDrawFlags_None, thickness);
    const ImVec2 at(centre.x + radius * std::cos(end), centre.y + radius * std::sin(end));
    const ImVec2 along(-std::sin(end), std::cos(end));  // clockwise on screen, where y grows down
    const ImVec2 across(std::cos(end), std::sin(end));
    const float head = glyph * 0.2f;
    // With a glyph of 20 the radius is 6 and the tip lies 4 further along the tangent, about 0.59
    // radians on, so it stays inside the gap.
    drawing.AddTriangleFilled(ImVec2(at.x + along.x * head, at.y + along.y * head),
                              ImVec2(at.x + across.x * head * 0.6f, at.y + across.y * head * 0.6f),
                              ImVec2(at.x - across.x * head * 0.6f, at.y - across.y * head * 0.6f), colour);
}

void draw_minus(ImDrawList& drawing, ImVec2 centre, float glyph, ImU32 colour) {
    const float half = glyph * 0.3f;
    const float thickness = std::max(glyph * 0.09f, 1.0f);
    drawing.AddLine(ImVec2(centre.x - half, centre.y), ImVec2(centre.x + half, centre.y), colour, thickness);
}

}  // namespace

bool icon_button(const char* id, Icon icon, ImVec2 size) {
    const ImGuiStyle& style = ImGui::GetStyle();
    const float glyph = ImGui::GetFontSize();
    const ImVec2 one_glyph(glyph + style.FramePadding.x * 2.0f, glyph + style.FramePadding.y * 2.0f);
    const bool pressed =
        ImGui::Button(id, ImVec2(size.x > 0.0f ? size.x : one_glyph.x, size.y > 0.0f ? size.y : one_glyph.y));
    // These read the last item, so nothing may be added between the button and here.
    const ImVec2 min = ImGui::GetItemRectMin();
    const ImVec2 max = ImGui::GetItemRectMax();
    const ImVec2 centre((min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f);
    ImDrawList& drawing = *ImGui::GetWindowDrawList();
    // The text colour from the style includes its alpha, so the icon fades with the button inside
    // a disabled block.
    const ImU32 colour = ImGui::GetColorU32(ImGuiCol_Text);
    switch (icon) {
        case Icon::Folder:
            draw_folder(drawing, centre, glyph, colour);
            break;
        case Icon::Refresh:
            draw_refresh(drawing, centre, glyph, colour);
            break;
        case Icon::Minus:
            draw_minus(drawing, centre, glyph, colour);
            break;
    }
    return pressed;
}

}  // namespace tessaron::app
