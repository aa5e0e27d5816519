/*
 * Keeps mail pages in a locked table under random keys and turns each key into an address. add()
 * stores and answers the address; find(), allowsImages() and remove() all go back through keyOf(),
 * so they agree on which addresses count.
 */
#include "conversation/MailDocuments.h"

#include <QUuid>

namespace corvella::app {

MailDocuments& MailDocuments::shared() {
    static MailDocuments documents;
    return documents;
}

QUrl MailDocuments::add(MailDocument document) {
    // A random key: a page can never guess another view's document.
    const QString key = QUuid::createUuid().toString(QUuid::Id128);
    {
        // Locked for the insertion only; the address is built from local values.
        QMutexLocker lock(&mutex_);
        documents_[key] = std::move(document);
    }
    QUrl url;
    url.setScheme(QString::fromLatin1(mailScheme));
    url.setHost(QString::fromLatin1(mailHost));
    url.setPath(QLatin1Char('/') + key);
    return url;
}

void MailDocuments::remove(const QUrl& url) {
    // A foreign address or an unknown key changes nothing.
    if (const auto key = keyOf(url)) {
        QMutexLocker lock(&mutex_);
        documents_.remove(*key);
    }
}

std::optional<QString> MailDocuments::keyOf(const QUrl& url) {
    if (!url.isValid() || url.scheme() != QLatin1String(mailScheme) ||
        url.host() != QLatin1String(mailHost) || url.hasQuery() || url.hasFragment() ||
        !url.userInfo().isEmpty() || url.port() != -1)
        return std::nullopt;
    const QString path = url.path();
    // Exactly one non-empty segment: "/abc" gives "abc", while "/" and "/abc/d" give nothing.
    if (path.size() < 2 || !path.startsWith(QLatin1Char('/')) || path.indexOf(QLatin1Char('/'), 1) != -1)
        return std::nullopt;
    return path.mid(1);
}

std::optional<MailDocument> MailDocuments::find(const QUrl& url) const {
    const auto key = keyOf(url);
    if (!key)
        return std::nullopt;
    QMutexLocker lock(&mutex_);
    const auto it = documents_.find(*key);
    if (it == documents_.end())
        return std::nullopt;
    // Copied out before the lock is released, so a later remove() cannot touch the caller's
    // document.
    return *it;
}

bool MailDocuments::allowsImages(const QUrl& url) const {
    const auto key = keyOf(url);
    if (!key)
        return false;
    QMutexLocker lock(&mutex_);
    const auto it = documents_.find(*key);
    return it != documents_.end() && it->allowImages;
}

std::size_t MailDocuments::size() const {
    QMutexLocker lock(&mutex_);
    return documents_.size();
}

} // namespace corvella::app
