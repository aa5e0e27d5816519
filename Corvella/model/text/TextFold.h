#pragma once

#include <QString>

namespace corvella::app {

// A text with letter case and accents folded away, the same in every locale: canonical
// decomposition, nonspacing marks dropped, full case folding ("Ação" and "ACAO" fold alike).
// ASCII letters and the Latin letters up to U+024F take a precomputed path; the answer is always
// that of `foldTextWhole`.
QString foldText(const QString& text);
// The same fold done by ICU over the whole text at once: the reference the fast path must match.
QString foldTextWhole(const QString& text);
// Whether two texts are equal once folded.
bool foldedEqual(const QString& a, const QString& b);

} // namespace corvella::app
