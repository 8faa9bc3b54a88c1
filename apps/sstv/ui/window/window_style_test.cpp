#include "ui/window/window_style.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace tessaron::app {
namespace {

// The relative luminance of an sRGB colour, as the accessibility guidelines define it.
double luminance(const ImVec4& colour) {
    const auto linear = [](float channel) {
        return channel <= 0.04045f ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(colour.x) + 0.7152 * linear(colour.y) + 0.0722 * linear(colour.z);
}

double contrast(const ImVec4& a, const ImVec4& b) {
    const double lighter = std::max(luminance(a), luminance(b));
    const double darker = std::min(luminance(a), luminance(b));
    return (lighter + 0.05) / (darker + 0.05);
}

// `top` laid with its alpha over the opaque `bottom`.
ImVec4 over(const ImVec4& top, const ImVec4& bottom) {
    const auto mix = [&](float upper, float lower) { return upper * top.w + lower * (1.0f - top.w); };
    return ImVec4(mix(top.x, bottom.x), mix(top.y, bottom.y), mix(top.z, bottom.z), 1.0f);
}

ImVec4 faded(ImVec4 colour, float alpha) {
    colour.w *= alpha;
    return colour;
}

class WindowStyle : public ::testing::Test {
  protected:
    WindowStyle() {
        ImGui::CreateContext();
        apply_window_style();
    }
    ~WindowStyle() override { ImGui::DestroyContext(); }

    static ImVec4 kit(ImGuiCol colour) { return ImGui::GetStyle().Colors[colour]; }

    // The layers of a background from the panel up, each over the last, on the cleared window.
    static ImVec4 background(const std::vector<ImVec4>& layers, float alpha = 1.0f) {
        ImVec4 shown = WINDOW_CLEAR;
        for (const ImVec4& layer : layers) {
            shown = over(faded(layer, alpha), shown);
        }
        return shown;
    }
};

TEST_F(WindowStyle, EveryTextIsReadableOnEveryBackgroundItIsDrawnOn) {
    const ImVec4 panel = kit(ImGuiCol_WindowBg);  // the side, library, picture and status panels
    const ImVec4 popup = kit(ImGuiCol_PopupBg);   // menus, drop-downs, tooltips and dialogs
    const ImVec4 field = kit(ImGuiCol_FrameBg);
    const ImVec4 selection = kit(ImGuiCol_TextSelectedBg);
    const float disabled = ImGui::GetStyle().DisabledAlpha;

    struct Case {
        std::string text_name;
        ImVec4 text;
        std::string background_name;
        std::vector<ImVec4> layers;
        float alpha = 1.0f;  // the kit's disabled opacity on text and background alike
    };
    std::vector<Case> cases;
    const auto add = [&](const char* text_name, ImVec4 text, const char* name, std::vector<ImVec4> layers,
                         float alpha = 1.0f) {
        cases.push_back({text_name, text, name, std::move(layers), alpha});
    };

    const ImVec4 text = kit(ImGuiCol_Text);
    for (const auto& [name, base] : {std::pair{"panel", std::vector{panel}}, {"popup", {panel, popup}}}) {
        const auto on = [&](ImVec4 layer) {
            std::vector<ImVec4> layers = base;
            layers.push_back(layer);
            return layers;
        };
        const std::string place = std::string(" on a ") + name;
        add("text", text, name, base);
        add("weak text", kit(ImGuiCol_TextDisabled), name, base);
        // What the kit draws under text, the text it draws there, and whether it draws them
        // disabled too: a disabled item is never hovered or pressed, nor is a disabled one on.
        struct Look {
            std::string name;
            ImVec4 colour;
            ImVec4 text;
            bool can_be_disabled;
        };
        const Look looks[] = {{"button", kit(ImGuiCol_Button), text, true},
                              {"hovered button", kit(ImGuiCol_ButtonHovered), text, false},
                              {"pressed button", kit(ImGuiCol_ButtonActive), text, false},
                              {"on button", ON_BUTTON, ON_BUTTON_TEXT, false},
                              {"hovered on button", ON_BUTTON_HOVERED, ON_BUTTON_TEXT, false},
                              {"TX button", TRANSMIT_FILL, text, true},
                              {"hovered TX button", TRANSMIT_FILL_HOVERED, text, false},
                              {"pressed TX button", TRANSMIT_FILL_PRESSED, text, false},
                              {"selected row", kit(ImGuiCol_Header), text, true},
                              {"hovered row", kit(ImGuiCol_HeaderHovered), text, false},
                              {"pressed row", kit(ImGuiCol_HeaderActive), text, false},
                              {"field", field, text, true},
                              {"hovered field", kit(ImGuiCol_FrameBgHovered), text, false},
                              {"active field", kit(ImGuiCol_FrameBgActive), text, false}};
        for (const Look& look : looks) {
            add(look.text.x < 0.5f ? "on-button text" : "text", look.text, (look.name + place).c_str(),
                on(look.colour));
            if (look.can_be_disabled) {
                add("disabled text", look.text, ("disabled " + look.name + place).c_str(), on(look.colour),
                    disabled);
            }
        }
        add("text", text, ("selected text in a field" + place).c_str(), on(field), 1.0f);
        cases.back().layers.push_back(selection);
        add("refused entry", INVALID_ENTRY_TEXT, ("field" + place).c_str(), on(field));
        add("refused entry", INVALID_ENTRY_TEXT, ("selected text in a field" + place).c_str(), on(field));
        cases.back().layers.push_back(selection);
        add("disabled label", text, name, base, disabled);
    }
    add("status error", STATUS_ERROR_TEXT, "panel", {panel});
    add("text", text, "menu bar", {kit(ImGuiCol_MenuBarBg)});
    add("text", text, "hovered menu title", {kit(ImGuiCol_MenuBarBg), kit(ImGuiCol_HeaderHovered)});
    add("text", text, "dialog title", {kit(ImGuiCol_TitleBgActive)});

    for (const Case& item : cases) {
        const ImVec4 shown = background(item.layers, item.alpha);
        // Text is drawn over what lies beneath it, at its own opacity.
        const ImVec4 letters = over(faded(item.text, item.alpha), shown);
        EXPECT_GE(contrast(letters, shown), 4.5) << item.text_name << " on " << item.background_name;
    }
}

// The pixel distance between two opaque colours.
double distance(const ImVec4& a, const ImVec4& b) {
    return std::hypot(a.x - b.x, a.y - b.y, a.z - b.z);
}

TEST_F(WindowStyle, AButtonUnderThePointerKeepsItsOnOrOffLook) {
    const auto shown = [&](const ImVec4& colour) { return background({kit(ImGuiCol_WindowBg), colour}); };
    const ImVec4 off = shown(kit(ImGuiCol_Button));
    const ImVec4 on = shown(ON_BUTTON);
    const ImVec4 hovered_off = shown(kit(ImGuiCol_ButtonHovered));
    EXPECT_LT(distance(hovered_off, off), distance(hovered_off, on));
    EXPECT_LT(distance(shown(ON_BUTTON_HOVERED), on), distance(shown(ON_BUTTON_HOVERED), off));
    // The TX button stays red under the pointer and when pressed: nearer its own fill than any blue.
    for (const ImVec4& transmit : {TRANSMIT_FILL_HOVERED, TRANSMIT_FILL_PRESSED}) {
        EXPECT_LT(distance(transmit, TRANSMIT_FILL), distance(transmit, hovered_off));
        EXPECT_LT(distance(transmit, TRANSMIT_FILL), distance(transmit, on));
        EXPECT_GT(transmit.x, 2.0f * transmit.z);
    }
}

}  // namespace
}  // namespace tessaron::app
