/*
 * Pins the exact display text of template errors, with at least one row for each kind. The rows
 * are built through the factory functions, so the test covers both how a factory fills the fields
 * and how to_string reads them. A new kind needs a row here as well as a case in to_string.
 */
#include "sstv_template/error.hpp"

#include <gtest/gtest.h>

namespace tessaron::tmpl {
namespace {

TEST(TemplateError, DisplayTexts) {
    struct Case {
        TemplateError error;
        const char* text;
    };
    // Expected texts are spelled out rather than assembled from the RENDER_ constants, so
    // rewording a constant fails here too. The KDL and SSTV rows also depend on wording owned by
    // those libraries. In rows with both a subject and a detail the two differ, so swapping them
    // would show: "logo.png" must come before "permission denied". Details such as "bad PNG
    // signature" are only sample input, which to_string must repeat unchanged.
    const Case cases[] = {
        {TemplateError::invalid_kdl(kdl::ParseError::InvalidDocument),
         "invalid KDL template: Failed to parse KDL document"},
        {TemplateError::invalid_template("unterminated variable interpolation"),
         "invalid template: unterminated variable interpolation"},
        {TemplateError::missing_variable("station.qth"), "template variable `station.qth` was not provided"},
        {TemplateError::variable_format("radio.frequency", "the format is empty"),
         "cannot format template variable `radio.frequency`: the format is empty"},
        {TemplateError::missing_received_image(),
         "template contains rximage but no received image was provided"},
        {TemplateError::asset_not_found("logo.png"), "template asset `logo.png` was not found"},
        {TemplateError::asset_load("logo.png", "permission denied"),
         "failed to load template asset `logo.png`: permission denied"},
        {TemplateError::font_unavailable("Noto Sans"), "template font family `Noto Sans` is not available"},
        {TemplateError::unsupported_asset("logo.gif"),
         "template asset `logo.gif` is not a PNG, JPEG, BMP, or WebP image"},
        {TemplateError::image_processing("bad PNG signature"),
         "template image processing failed: bad PNG signature"},
        {TemplateError::invalid_svg("unexpected end of stream"),
         "generated SVG is invalid: unexpected end of stream"},
        {render_size_error(), "invalid render dimensions: image size overflow"},
        {TemplateError::render_dimensions(RENDER_ZERO_DIMENSION),
         "invalid render dimensions: width and height must be non-zero"},
        {TemplateError::render_dimensions(RENDER_EXCEEDS_ADDRESS_SPACE),
         "invalid render dimensions: image exceeds the address space"},
        {TemplateError::render_dimensions(RENDER_PIXEL_COUNT_MISMATCH),
         "invalid render dimensions: pixel count does not match dimensions"},
        {TemplateError::render_dimensions(RENDER_CANVAS_REFUSED),
         "invalid render dimensions: the SVG rasteriser rejected the frame's dimensions"},
        {TemplateError::render_dimensions(RENDER_GEOMETRY_NOT_FINITE),
         "invalid render dimensions: resolved geometry is not finite"},
        {TemplateError::render_dimensions(RENDER_RECEIVED_WIDTH_EXCEEDS_PNG),
         "invalid render dimensions: received image width exceeds PNG limits"},
        {TemplateError::render_dimensions(RENDER_RECEIVED_HEIGHT_EXCEEDS_PNG),
         "invalid render dimensions: received image height exceeds PNG limits"},
        {TemplateError::dimension_mismatch(), "background and overlay dimensions differ"},
        {TemplateError::from_sstv(sstv::SstvError{sstv::SstvErrorKind::EmptyImage}),
         "image dimensions must be non-zero"},
    };
    for (const Case& c : cases) {
        // EXPECT_EQ lets the loop go on after a mismatch, so one run reports every wrong text. The
        // left side is a std::string, which makes this a comparison of contents, not of pointers.
        EXPECT_EQ(to_string(c.error), c.text);
    }
}

}  // namespace
}  // namespace tessaron::tmpl
