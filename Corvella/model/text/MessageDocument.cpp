/*
 * Builds the whole page that shows a message body by joining strings in document order: policy,
 * metas, style sheet, body, closing tags.
 */
#include "model/text/MessageDocument.h"

namespace corvella::app {

QString mailDocumentHTML(const QString& html, bool allowImages) {
    // Without `allowImages` only pictures embedded as data: URLs load. cid: is in neither list, so
    // a cid: image stays unloaded even when images are allowed.
    const QString imageSources = allowImages ? QStringLiteral("data: https: http:") : QStringLiteral("data:");
    // 'none' is the fallback for every kind of fetch not listed, scripts and frames included.
    // form-action and base-uri do not inherit from default-src, so they are spelt out;
    // 'unsafe-inline' lets the style sheet below and the message's own style attributes apply.
    const QString policy = QStringLiteral("default-src 'none'; style-src 'unsafe-inline'; img-src ") +
                           imageSources +
                           QStringLiteral("; font-src data:; form-action 'none'; base-uri 'none'");
    QString out;
    out.reserve(html.size() + 1024);
    out += QStringLiteral("<!doctype html><html><head><meta charset=\"utf-8\">\n");
    // Must stay ahead of the styles and the body: a policy given in a meta element does not cover
    // what precedes it.
    out += QStringLiteral("<meta http-equiv=\"Content-Security-Policy\" content=\"") + policy +
           QStringLiteral("\">\n");
    out += QStringLiteral("<meta name=\"color-scheme\" content=\"light\">\n");
    out += QStringLiteral("<meta name=\"referrer\" content=\"no-referrer\">\n");
    out += QStringLiteral("<style>\n");
    out += QStringLiteral("html { color-scheme: light; background: #fff; overflow: hidden; }\n");
    out += QStringLiteral(
        "body { display: flow-root; margin: 0; padding: 20px 24px 24px; transform-origin: 0 0;\n");
    out += QStringLiteral("  font: 15px/1.55 -apple-system, system-ui, sans-serif;\n");
    out += QStringLiteral("  color: #1b2233; overflow-wrap: break-word; -webkit-text-size-adjust: 100%; }\n");
    out += QStringLiteral("a { color: #3c4fc8; }\n");
    out += QStringLiteral("pre { white-space: pre-wrap; }\n");
    out += QStringLiteral("img { border: 0; }\n");
    out += QStringLiteral("blockquote { margin: 0 0 0 4px; padding-left: 12px; border-left: 2px solid "
                          "#d6dae1; color: #4b5366; }\n");
    out += QStringLiteral("</style></head><body>");
    out += html;
    out += QStringLiteral("</body></html>");
    return out;
}

} // namespace corvella::app
