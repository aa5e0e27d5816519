#include "model/mail/MessageTextRuns.h"

#include "model/mail/LinkGate.h"

namespace corvella::app {

namespace {

QString absoluteText(const QUrl& url) {
    return url.toString(QUrl::FullyEncoded);
}

// Escapes a run for the rich text: markup characters and quotes become entities.
QString escaped(const QString& text) {
    return text.toHtmlEscaped();
}

// The body's runs: the engine's, or the whole body as one run without a link.
QList<BodySegment> bodyRuns(const ConversationMessage& message) {
    if (!message.segments.isEmpty())
        return message.segments;
    return {BodySegment{message.body, std::nullopt}};
}

// Where a run links to; invalid when it has no address or its address does not parse, and the run
// is then shown as text.
QUrl runLink(const BodySegment& segment) {
    return segment.href ? parseLink(*segment.href) : QUrl();
}

} // namespace

QString linkRunLabel(const QString& text, const QUrl& url) {
    if (text.trimmed() != absoluteText(url))
        return text;
    QString label = linkDisplayText(url);
    if (label.size() > 42)
        label = label.left(40) + QStringLiteral("…");
    return label;
}

QString messageTextHtml(const ConversationMessage& message, const QString& tint) {
    // Tints come from our own palette, never from mail; anything else than #rrggbb is left out.
    const bool tinted = tint.size() == 7 && tint.startsWith(QLatin1Char('#'));
    QString html = QStringLiteral("<div style=\"white-space: pre-wrap\">");
    for (const BodySegment& segment : bodyRuns(message)) {
        const QString text = segment.text.text();
        const QUrl url = runLink(segment);
        if (!url.isValid()) {
            html += escaped(text);
            continue;
        }
        html += QStringLiteral("<a href=\"") + escaped(absoluteText(url)) +
                QStringLiteral("\" style=\"text-decoration: underline");
        if (tinted)
            html += QStringLiteral("; color: ") + tint;
        html += QStringLiteral("\">") + escaped(linkRunLabel(text, url)) + QStringLiteral("</a>");
    }
    html += QStringLiteral("</div>");
    return html;
}

std::optional<QString> messageTextPlain(const ConversationMessage& message) {
    QString text;
    for (const BodySegment& segment : bodyRuns(message)) {
        if (runLink(segment).isValid())
            return std::nullopt;
        text += segment.text.text();
    }
    if (text.contains(QLatin1Char('\r')))
        return std::nullopt;
    // The rich text's parser drops a line break that opens or closes its block, as HTML does after a
    // start tag and before an end tag: the plain text leaves them out too.
    if (text.startsWith(QLatin1Char('\n')))
        text.remove(0, 1);
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    return text;
}

std::optional<QString> linkVisibleText(const ConversationMessage& message, const QUrl& url) {
    // Both sides in their encoded form: the rich text carries the encoded address, so a run whose
    // href names an IDN host in Unicode is still found (and its text still checked by the gate).
    const QString target = absoluteText(url);
    for (const BodySegment& segment : message.segments)
        if (segment.href && (*segment.href == target || absoluteText(parseLink(*segment.href)) == target))
            return segment.text.text();
    return std::nullopt;
}

} // namespace corvella::app
