#pragma once

#include <QString>

namespace corvella::app {

// The fixed document around a message's sanitised HTML: a Content-Security-Policy that forbids
// scripts, forms, remote fonts and (unless allowed) remote images, a light scheme without referrer,
// and the reading style sheet. The body is inserted unchanged.
QString mailDocumentHTML(const QString& html, bool allowImages);

} // namespace corvella::app
