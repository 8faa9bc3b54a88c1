/*
 * Splits text into steps, each made of the plain text up to a dollar form and the form itself. The
 * views returned point into the scanned text, and the position moves past each form.
 */
#include "sstv_template/renderer/variable_scan.hpp"

namespace tessaron::tmpl {

ScanStep VariableScanner::next() {
    const std::size_t start = m_at;
    // `search` passes lone dollars while `start` stays put, so "$5 ${op}" gives one literal, "$5
    // ".
    std::size_t search = m_at;
    for (;;) {
        const std::size_t dollar = m_text.find('$', search);
        if (dollar == std::string_view::npos) {
            m_at = m_text.size();
            return ScanStep{m_text.substr(start), ScanStep::Kind::End, {}, {}};
        }
        const std::string_view literal = m_text.substr(start, dollar - start);
        const std::string_view after = m_text.substr(dollar + 1);
        // Tested before the brace, so "$${op}" is an escaped dollar followed by the plain text
        // "{op}".
        if (after.starts_with('$')) {
            m_at = dollar + 2;
            return ScanStep{literal, ScanStep::Kind::Dollar, {}, {}};
        }
        if (after.starts_with('{')) {
            const std::size_t close = m_text.find('}', dollar + 2);
            if (close == std::string_view::npos) {
                m_at = m_text.size();
                return ScanStep{literal, ScanStep::Kind::Unterminated, {}, {}};
            }
            m_at = close + 1;
            const std::string_view body = m_text.substr(dollar + 2, close - dollar - 2);
            // Only the first colon splits, so "${t:%H:%M}" has the name "t" and the format
            // "%H:%M".
            const std::size_t colon = body.find(':');
            if (colon == std::string_view::npos) {
                return ScanStep{literal, ScanStep::Kind::Reference, body, std::nullopt};
            }
            return ScanStep{literal, ScanStep::Kind::Reference, body.substr(0, colon),
                            body.substr(colon + 1)};
        }
        // A lone "$" stays in the literal text; scanning goes on after it.
        search = dollar + 1;
    }
}

}  // namespace tessaron::tmpl
