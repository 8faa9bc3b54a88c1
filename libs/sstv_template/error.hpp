// The one error of template composition: parsing, variable expansion, SVG writing, image handling
// and compositing all fail with it. Its display texts are what the user sees of a failed
// composition, in English.
#pragma once

#include "sstv/image/error.hpp"
#include "sstv_template/kdl/parser.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace tessaron::tmpl {

enum class TemplateErrorKind : std::uint8_t {
    InvalidKdl,            // kdl_error
    InvalidTemplate,       // subject: message
    MissingVariable,       // subject: variable name
    VariableFormat,        // subject: variable name, detail: message
    MissingReceivedImage,  //
    AssetNotFound,         // subject: image reference
    AssetLoad,             // subject: image reference, detail: what failed
    FontUnavailable,       // subject: font family
    UnsupportedAsset,      // subject: image reference
    ImageProcessing,       // detail: the image codec layer's error text
    InvalidSvg,            // detail: the SVG parser's error text
    RenderDimensions,      // subject: message
    DimensionMismatch,     //
    Sstv,                  // sstv
};

struct TemplateError {
    TemplateErrorKind kind = TemplateErrorKind::InvalidTemplate;
    std::string subject{};
    std::string detail{};
    sstv::SstvError sstv{sstv::SstvErrorKind::EmptyImage};
    kdl::ParseError kdl_error = kdl::ParseError::InvalidDocument;

    static TemplateError invalid_kdl(kdl::ParseError error) {
        return {TemplateErrorKind::InvalidKdl, {}, {}, {sstv::SstvErrorKind::EmptyImage}, error};
    }
    static TemplateError invalid_template(std::string message) {
        return {TemplateErrorKind::InvalidTemplate, std::move(message), {}};
    }
    static TemplateError missing_variable(std::string name) {
        return {TemplateErrorKind::MissingVariable, std::move(name), {}};
    }
    static TemplateError variable_format(std::string name, std::string message) {
        return {TemplateErrorKind::VariableFormat, std::move(name), std::move(message)};
    }
    static TemplateError missing_received_image() { return {TemplateErrorKind::MissingReceivedImage}; }
    static TemplateError asset_not_found(std::string reference) {
        return {TemplateErrorKind::AssetNotFound, std::move(reference), {}};
    }
    static TemplateError asset_load(std::string reference, std::string detail) {
        return {TemplateErrorKind::AssetLoad, std::move(reference), std::move(detail)};
    }
    static TemplateError font_unavailable(std::string family) {
        return {TemplateErrorKind::FontUnavailable, std::move(family), {}};
    }
    static TemplateError unsupported_asset(std::string reference) {
        return {TemplateErrorKind::UnsupportedAsset, std::move(reference), {}};
    }
    static TemplateError image_processing(std::string codec_error) {
        return {TemplateErrorKind::ImageProcessing, {}, std::move(codec_error)};
    }
    static TemplateError invalid_svg(std::string parser_error) {
        return {TemplateErrorKind::InvalidSvg, {}, std::move(parser_error)};
    }
    static TemplateError render_dimensions(std::string_view message) {
        return {TemplateErrorKind::RenderDimensions, std::string(message), {}};
    }
    static TemplateError dimension_mismatch() { return {TemplateErrorKind::DimensionMismatch}; }
    static TemplateError from_sstv(sstv::SstvError error) { return {TemplateErrorKind::Sstv, {}, {}, error}; }

    friend bool operator==(const TemplateError&, const TemplateError&) = default;
};

// The messages RenderDimensions carries: a frame or picture that cannot be rendered or encoded at
// its size.
inline constexpr std::string_view RENDER_SIDE_BEYOND_32_BITS = "a frame side does not fit in 32 bits";
inline constexpr std::string_view RENDER_ZERO_DIMENSION = "width and height must be non-zero";
inline constexpr std::string_view RENDER_SIZE_OVERFLOW = "image size overflow";
inline constexpr std::string_view RENDER_EXCEEDS_ADDRESS_SPACE = "image exceeds the address space";
inline constexpr std::string_view RENDER_PIXEL_COUNT_MISMATCH = "pixel count does not match dimensions";
inline constexpr std::string_view RENDER_CANVAS_REFUSED =
    "the SVG rasteriser rejected the frame's dimensions";
inline constexpr std::string_view RENDER_GEOMETRY_NOT_FINITE = "resolved geometry is not finite";
inline constexpr std::string_view RENDER_RECEIVED_WIDTH_EXCEEDS_PNG =
    "received image width exceeds PNG limits";
inline constexpr std::string_view RENDER_RECEIVED_HEIGHT_EXCEEDS_PNG =
    "received image height exceeds PNG limits";

// RenderDimensions(RENDER_SIZE_OVERFLOW), for a frame whose pixel count overflows.
TemplateError render_size_error();

std::string to_string(const TemplateError& error);

}  // namespace tessaron::tmpl
