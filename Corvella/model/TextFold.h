#pragma once

#include <QString>

namespace corvella::app {

// A text with letter case and accents folded away, the same in every locale: canonical
// decomposition, nonspacing marks dropped, full case folding ("Ação" and "ACAO" fold alike).
QString foldText(const QString& text);
// Whether two texts are equal once folded.
bool foldedEqual(const QString& a, const QString& b);

} // namespace corvella::app
