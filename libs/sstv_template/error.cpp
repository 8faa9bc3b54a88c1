/*
 * Turns a template error into one line of display text. The kind alone decides which of the other
 * fields are read, so an error must be built with the fields its kind uses, as the factory
 * functions do. KDL and SSTV errors get their wording from their own libraries.
 */
#include "sstv_template/error.hpp"

namespace tessaron::tmpl {

TemplateError render_size_error() {
    // The message lands in `subject`, so the text reads "invalid render dimensions: image size
    // overflow".
    return TemplateError::render_dimensions(RENDER_SIZE_OVERFLOW);
}

std::string to_string(const TemplateError& error) {
    switch (error.kind) {
        case TemplateErrorKind::InvalidKdl:
            return "invalid KDL template: " + kdl::to_string(error.kdl_error);
        case TemplateErrorKind::InvalidTemplate:
            return "invalid template: " + error.subject;
        case TemplateErrorKind::MissingVariable:
            return "template variable `" + error.subject + "` was not provided";
        case TemplateErrorKind::VariableFormat:
            return "cannot format template variable `" + error.subject + "`: " + error.detail;
        case TemplateErrorKind::MissingReceivedImage:
            return "template contains rximage but no received image was provided";
        case TemplateErrorKind::AssetNotFound:
            return "template asset `" + error.subject + "` was not found";
        case TemplateErrorKind::AssetLoad:
            return "failed to load template asset `" + error.subject + "`: " + error.detail;
        case TemplateErrorKind::FontUnavailable:
            return "template font family `" + error.subject + "` is not available";
        case TemplateErrorKind::UnsupportedAsset:
            return "template asset `" + error.subject + "` is not a PNG, JPEG, BMP, or WebP image";
        case TemplateErrorKind::ImageProcessing:
            return "template image processing failed: " + error.detail;
        case TemplateErrorKind::InvalidSvg:
            return "generated SVG is invalid: " + error.detail;
        case TemplateErrorKind::RenderDimensions:
            return "invalid render dimensions: " + error.subject;
        case TemplateErrorKind::DimensionMismatch:
            return "background and overlay dimensions differ";
        case TemplateErrorKind::Sstv:
            // Passed on without a prefix, unlike the KDL case: an empty image reads just "image
            // dimensions must be non-zero".
            return sstv::to_string(error.sstv);
    }
    // Reached only when `kind` holds a value outside the enumeration. With no default label above,
    // compilers can warn when a new kind has no case.
    return "template failure";
}

}  // namespace tessaron::tmpl
