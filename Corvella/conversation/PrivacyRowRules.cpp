/*
 * Builds the chips and the switch for the line under a designed message, and the text shown while
 * hovering over a link. privacyRow removes repeated tracker names once and uses that list for both
 * chip and tooltip, while the number shown counts every tracker.
 */
#include "conversation/PrivacyRowRules.h"

#include "model/mail/LinkGate.h"

namespace corvella::app {

using namespace richTexts;

QStringList distinctTrackers(const std::vector<QString>& trackers) {
    QStringList names;
    for (const QString& t : trackers)
        if (!names.contains(t, Qt::CaseSensitive))
            names << t;
    return names;
}

// Count and names can differ: trackers A, A and B read "3 rastreadores bloqueados · A, B". The
// separator is added even when names is empty, so privacyRow calls this only when there are
// trackers.
QString trackersChipText(qint64 count, const QStringList& names) {
    QString text =
        count == 1 ? QString::fromUtf8(trackerOne) : QString::number(count) + QString::fromUtf8(trackersMany);
    return text + QStringLiteral(" · ") + names.mid(0, 2).join(QStringLiteral(", "));
}

PrivacyRowContent privacyRow(const std::optional<MailRich>& rich, int blocked, bool asText) {
    PrivacyRowContent row;
    if (rich && !rich->trackers.empty()) {
        const QStringList names = distinctTrackers(rich->trackers);
        row.trackers = PrivacyChip{trackersChipText(qint64(rich->trackers.size()), names),
                                   QStringLiteral("checkmark.shield"), QStringLiteral("accent"),
                                   QString::fromUtf8(trackersTooltip) + names.join(QStringLiteral(", ")) +
                                       QLatin1Char('.')};
    }
    if (rich && rich->cleanedLinks > 0)
        row.cleanedLinks = PrivacyChip{rich->cleanedLinks == 1 ? QString::fromUtf8(linkOne)
                                                               : QString::number(rich->cleanedLinks) +
                                                                     QString::fromUtf8(linksMany),
                                       QString(), QStringLiteral("plain"), QString::fromUtf8(linksTooltip)};
    // This does not depend on rich, so held-back images are reported even while the HTML is
    // absent.
    if (blocked >= 1)
        row.blockedImages =
            PrivacyChip{blocked == 1 ? QString::fromUtf8(imageOne)
                                     : QString::number(blocked) + QString::fromUtf8(imagesMany),
                        QStringLiteral("photo.badge.exclamationmark"), QStringLiteral("plain"), QString()};
    // The qualified name is needed because the parameter asText hides the constant of the same
    // name.
    if (rich)
        row.toggle = QString::fromUtf8(asText ? asSent : richTexts::asText);
    return row;
}

std::optional<QString> hoverStatusText(const QUrl& url) {
    // An empty URL has an empty scheme and so gives no status.
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https") &&
        scheme != QLatin1String("mailto"))
        return std::nullopt;
    return QString::fromUtf8(hoverOpens) + linkDisplayText(url);
}

} // namespace corvella::app
