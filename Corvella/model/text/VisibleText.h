#pragma once

#include <QString>

namespace corvella::app {

// Characters that draw nothing, or nothing but a blank: zero-width spaces and joiners, soft
// hyphens, bidirectional and other format controls, variation selectors, tag characters and the
// Hangul fillers. The engine reads a sender's name without them; the window reads a file's name so.
bool drawsNothing(char32_t c);

// `text` as it shows: without the characters that draw nothing.
QString withoutWhatDrawsNothing(const QString& text);

} // namespace corvella::app
