#pragma once

#include <QString>

// The assistant's own words, each in Brazilian Portuguese and in English. English is chosen when the
// default locale's language is English; every other language, and a locale without one, gets
// Portuguese.
namespace corvella::app {

bool assistantEnglish();
// The text under `key` in the chosen language; an unknown key is an empty text.
QString assistantText(const QString& key, bool english);
// "Mostrar mais (N)" / "Show more (N)".
QString assistantShowMore(int notShown, bool english);

} // namespace corvella::app
