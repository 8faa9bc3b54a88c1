// Test support: what the last rendered frame of the headless kit put where, read from its draw
// data as the GPU would draw it — the colour seen at a point, and the glyphs with their clip
// rectangles.
#pragma once

#include <imgui.h>

#include <algorithm>
#include <array>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "ui/widgets/item_probe.hpp"

namespace tessaron::app::testing {

// One drawn glyph: its box on the screen, the top left of its box in the font atlas, the
// rectangle the renderer clips its command to, the window whose draw list holds it, and whether
// it is drawn whole: text clipped while it is laid out loses the cut part of its glyphs.
struct DrawnGlyph {
    ImVec2 min;
    ImVec2 max;
    ImVec2 uv_min;
    ImVec4 clip;
    std::string window;
    bool whole = true;
};

namespace detail {

inline float edge(ImVec2 a, ImVec2 b, ImVec2 p) {
    return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
}

inline bool inside_clip(const ImVec4& clip, ImVec2 point) {
    return point.x >= clip.x && point.x < clip.z && point.y >= clip.y && point.y < clip.w;
}

// Calls `visit(command, a, b, c)` for every triangle of the frame, in drawing order.
template <class Visit>
void for_each_triangle(const ImDrawData& frame, Visit visit) {
    for (int list = 0; list < frame.CmdListsCount; ++list) {
        const ImDrawList& drawn = *frame.CmdLists[list];
        for (const ImDrawCmd& command : drawn.CmdBuffer) {
            if (command.UserCallback != nullptr) {
                continue;
            }
            for (unsigned index = 0; index + 2 < command.ElemCount; index += 3) {
                const auto vertex = [&](unsigned at) -> const ImDrawVert& {
                    return drawn.VtxBuffer[static_cast<int>(
                        command.VtxOffset + drawn.IdxBuffer[static_cast<int>(command.IdxOffset + at)])];
                };
                visit(drawn, command, vertex(index), vertex(index + 1), vertex(index + 2));
            }
        }
    }
}

}  // namespace detail

// The colour, 0 to 255 a channel, that the untextured shapes of the last frame leave at `point`
// over `backdrop`, each blended by its alpha as the kit's renderer blends. Text and pictures are
// left out: sample where a control shows its fill.
inline std::array<float, 3> drawn_colour_at(ImVec2 point, std::array<float, 3> backdrop) {
    const ImDrawData& frame = *ImGui::GetDrawData();
    const ImVec2 white = ImGui::GetIO().Fonts->TexUvWhitePixel;
    std::array<float, 3> colour = backdrop;
    detail::for_each_triangle(frame, [&](const ImDrawList&, const ImDrawCmd& command, const ImDrawVert& a,
                                         const ImDrawVert& b, const ImDrawVert& c) {
        const bool untextured = a.uv.x == white.x && a.uv.y == white.y && b.uv.x == white.x &&
                                b.uv.y == white.y && c.uv.x == white.x && c.uv.y == white.y;
        const float area = detail::edge(a.pos, b.pos, c.pos);
        if (!untextured || area == 0.0f || !detail::inside_clip(command.ClipRect, point)) {
            return;
        }
        const float wa = detail::edge(b.pos, c.pos, point) / area;
        const float wb = detail::edge(c.pos, a.pos, point) / area;
        const float wc = detail::edge(a.pos, b.pos, point) / area;
        if (wa < 0.0f || wb < 0.0f || wc < 0.0f) {
            return;
        }
        const auto channel = [&](int shift) {
            return wa * static_cast<float>((a.col >> shift) & 0xFF) +
                   wb * static_cast<float>((b.col >> shift) & 0xFF) +
                   wc * static_cast<float>((c.col >> shift) & 0xFF);
        };
        const float alpha = channel(IM_COL32_A_SHIFT) / 255.0f;
        const int shifts[3] = {IM_COL32_R_SHIFT, IM_COL32_G_SHIFT, IM_COL32_B_SHIFT};
        for (std::size_t at = 0; at < 3; ++at) {
            colour[at] = channel(shifts[at]) * alpha + colour[at] * (1.0f - alpha);
        }
    });
    return colour;
}

// The shell's clear colour, under every window.
inline constexpr std::array<float, 3> WINDOW_BACKDROP{10.0f, 10.0f, 13.0f};

// What a control's face shows just inside its left edge, where its centred text does not reach.
inline std::array<float, 3> face_colour(const ItemRect& item) {
    return drawn_colour_at(ImVec2(item.min.x + 2.0f, (item.min.y + item.max.y) * 0.5f), WINDOW_BACKDROP);
}

// How light a colour looks, 0 to 255 (the Rec. 709 weights).
inline float lightness(const std::array<float, 3>& colour) {
    return 0.2126f * colour[0] + 0.7152f * colour[1] + 0.0722f * colour[2];
}

// Every glyph of the last frame: the textured triangles with a corner of a glyph's box in the
// font atlas (which also holds the kit's anti-aliased line textures, which are no glyphs).
inline std::vector<DrawnGlyph> drawn_glyphs() {
    const ImDrawData& frame = *ImGui::GetDrawData();
    const ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
    using Corner = std::pair<float, float>;
    std::set<Corner> corners;
    std::set<std::pair<Corner, Corner>> boxes;
    for (const ImFont* font : atlas.Fonts) {
        for (const ImFontGlyph& glyph : font->Glyphs) {
            corners.emplace(glyph.U0, glyph.V0);
            corners.emplace(glyph.U1, glyph.V1);
            boxes.emplace(Corner{glyph.U0, glyph.V0}, Corner{glyph.U1, glyph.V1});
        }
    }
    std::vector<DrawnGlyph> glyphs;
    detail::for_each_triangle(frame, [&](const ImDrawList& list, const ImDrawCmd& command,
                                         const ImDrawVert& a, const ImDrawVert& b, const ImDrawVert& c) {
        const Corner uv_min(std::min({a.uv.x, b.uv.x, c.uv.x}), std::min({a.uv.y, b.uv.y, c.uv.y}));
        const Corner uv_max(std::max({a.uv.x, b.uv.x, c.uv.x}), std::max({a.uv.y, b.uv.y, c.uv.y}));
        if (command.TextureId != atlas.TexID || (!corners.contains(uv_min) && !corners.contains(uv_max))) {
            return;
        }
        const ImVec2 min(std::min({a.pos.x, b.pos.x, c.pos.x}), std::min({a.pos.y, b.pos.y, c.pos.y}));
        const ImVec2 max(std::max({a.pos.x, b.pos.x, c.pos.x}), std::max({a.pos.y, b.pos.y, c.pos.y}));
        // A glyph is two triangles over the same box; the second adds nothing new.
        if (!glyphs.empty() && glyphs.back().min.x == min.x && glyphs.back().min.y == min.y &&
            glyphs.back().max.x == max.x && glyphs.back().max.y == max.y) {
            return;
        }
        glyphs.push_back(DrawnGlyph{min, max, ImVec2(uv_min.first, uv_min.second), command.ClipRect,
                                    list._OwnerName ? list._OwnerName : "",
                                    boxes.contains({uv_min, uv_max})});
    });
    return glyphs;
}

}  // namespace tessaron::app::testing
