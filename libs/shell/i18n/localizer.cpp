/*
 * Turns message ids into shown text: the constructor parses one language's embedded catalogue into
 * a bundle, and text() is text_with_args() with an empty argument list. A failed parse throws
 * during construction, so a finished Localizer has a bundle to look in.
 */
#include "shell/i18n/localizer.hpp"

#include "base/invariant.hpp"
#include "shell/i18n/catalogue.hpp"

namespace tessaron::shell {
namespace {

FluentBundle embedded_bundle(Language language) {
    auto bundle = FluentBundle::create(catalogue(language));
    if (!bundle) {
        throw base::InvariantViolation(bundle.error().kind == FluentParseError::Kind::DuplicateId
                                           ? "bundled locale resource has no conflicting messages"
                                           : "bundled locale resource parses");
    }
    // `*bundle` is an lvalue, so without the move the return would ask for a copy.
    return std::move(*bundle);
}

}  // namespace

Localizer::Localizer(Language language) : m_bundle(embedded_bundle(language)), m_language(language) {}

std::string Localizer::text(std::string_view id) const {
    return text_with_args(id, std::span<const TextArgument>());
}

std::string Localizer::text_with_args(std::string_view id, std::span<const TextArgument> arguments) const {
    // value_or takes a ready argument, so the fallback string is built even when the message is
    // found.
    return m_bundle.format(id, arguments).value_or(std::string(id));
}

}  // namespace tessaron::shell
