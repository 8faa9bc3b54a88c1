// The window shell's context as the application core uses it: repaint requests, the GUI kit's
// zoom factor and the UI fonts. The window implements it over its kit; tests give a fake. The
// context outlives the App that is handed it.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace tessaron::app {

// One font face to put in front of the kit's own fonts.
struct UiFont {
    std::string family;
    std::vector<std::uint8_t> bytes;  // the font file's contents
    std::uint32_t index = 0;          // the face inside a font collection
    // A Chinese, Japanese or Korean face: it draws Latin letters in its own design, lacking many,
    // and Western punctuation (the ellipsis, dashes, quotes) in full-width East Asian forms, so
    // Latin text takes both from other faces.
    bool east_asian = false;
};

class UiContext {
  public:
    virtual ~UiContext() = default;

    // Asks for a new frame as soon as possible. Any thread: the receive thread calls it.
    virtual void request_repaint() = 0;
    // Asks for a new frame after `delay` at the latest. UI thread.
    virtual void request_repaint_after(std::chrono::milliseconds delay) = 0;

    // The kit's zoom factor (1 is unscaled). UI thread.
    virtual float zoom_factor() const = 0;
    virtual void set_zoom_factor(float factor) = 0;

    // Puts `fonts`, in this order, in front of both the proportional and the monospace family
    // lists; an empty list keeps the kit's own fonts. UI thread.
    virtual void install_fonts(std::vector<UiFont> fonts) = 0;
};

}  // namespace tessaron::app
