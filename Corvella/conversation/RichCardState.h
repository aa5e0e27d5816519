#pragma once

#include "components/ModelBinding.h"
#include "conversation/PrivacyRowRules.h"
#include "model/session/MailRecords.h"

#include <QHash>
#include <QObject>
#include <QQmlParserStatus>
#include <QUrl>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <optional>

// One designed message's card: where its HTML stands (loading, ready, missing), the per-card
// choices (images once, as text), the height the page reported, the hovered link and the count of
// remote images, and from them what the card and its privacy row show.
//
// The HTML is fetched from the engine once per message: RichCache keeps the answers, keyed by account
// and message id, because a message id is unique only within its account. It keeps them up to a
// budget of text (long newsletters run to hundreds of kilobytes each, and a run reads hundreds of
// them): past it, the answers used least recently go, and a message whose answer went asks the
// engine again (from the local store) the next time it shows. The last answer stays whatever its
// size. A missing answer is not kept, so the next appearance asks again. An answer that arrives
// after the card has gone is still kept. Main thread only.
namespace corvella::app {

class AppModel;

class RichCache {
public:
    // The text kept, in bytes of the answers' HTML: some twenty long newsletters, hundreds of short ones.
    static constexpr qint64 defaultBudget = 16 * 1024 * 1024;

    explicit RichCache(qint64 budget = defaultBudget) : budget_(budget) {}
    static RichCache& shared();
    // A found answer counts as used.
    std::optional<MailRich> find(const QString& accountId, const QString& messageId);
    void insert(const QString& accountId, const QString& messageId, MailRich rich);
    void clear(); // for tests
    qint64 bytes() const { return bytes_; }

private:
    struct Entry {
        MailRich rich;
        quint64 used = 0;
    };
    static qint64 sizeOf(const MailRich& rich);
    qint64 budget_;
    qint64 bytes_ = 0;
    quint64 clock_ = 0;
    QHash<QString, Entry> items_;
};

// Made from QML, it loads when the card is complete and again when its message changes; made from
// C++, when appear() is called.
class RichCardState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(QObject* appModel READ appModelObject WRITE setAppModelObject NOTIFY changed)
    Q_PROPERTY(QString accountId READ accountId WRITE setAccountId NOTIFY changed)
    Q_PROPERTY(QString messageId READ messageId WRITE setMessageId NOTIFY messageIdChanged)
    // Whether the web engine runs in this process; without it the card shows the text.
    Q_PROPERTY(bool webAvailable READ webAvailable WRITE setWebAvailable NOTIFY changed)
    Q_PROPERTY(QString state READ stateName NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool showsWeb READ showsWeb NOTIFY changed)
    Q_PROPERTY(QString html READ html NOTIFY changed)
    Q_PROPERTY(bool webImages READ webImages NOTIFY changed)
    Q_PROPERTY(bool asText READ asText NOTIFY changed)
    Q_PROPERTY(qreal height READ height WRITE setHeight NOTIFY changed)
    Q_PROPERTY(QString hoverText READ hoverText NOTIFY changed)
    Q_PROPERTY(int blocked READ blocked NOTIFY changed)
    Q_PROPERTY(QVariantMap trackersChip READ trackersChip NOTIFY changed)
    Q_PROPERTY(QVariantMap linksChip READ linksChip NOTIFY changed)
    Q_PROPERTY(QVariantMap imagesChip READ imagesChip NOTIFY changed)
    Q_PROPERTY(QString toggleTitle READ toggleTitle NOTIFY changed)
    // Bumped each time the page view must be built afresh (back from text after a failure or toggle).
    Q_PROPERTY(int webGeneration READ webGeneration NOTIFY changed)

public:
    enum class State { ready, loading, missing };

    explicit RichCardState(QObject* parent = nullptr);

    QObject* appModelObject() const;
    void setAppModelObject(QObject* model);
    void setAppModel(AppModel* model);
    QString accountId() const { return accountId_; }
    void setAccountId(const QString& id);
    QString messageId() const { return messageId_; }
    void setMessageId(const QString& id);
    bool webAvailable() const { return webAvailable_; }
    void setWebAvailable(bool available);

    State state() const { return state_; }
    QString stateName() const;
    bool loading() const { return state_ == State::loading; }
    const std::optional<MailRich>& rich() const { return rich_; }
    bool showsWeb() const { return state_ == State::ready && !asText_; }
    QString html() const { return rich_ ? rich_->html : QString(); }
    bool imagesPreference() const;
    bool imagesOnce() const { return imagesOnce_; }
    bool webImages() const { return imagesPreference() || imagesOnce_; }
    bool asText() const { return asText_; }
    qreal height() const { return height_; }
    void setHeight(qreal height);
    QString hoverText() const;
    int remoteImages() const { return remoteImages_; }
    int blocked() const;
    PrivacyRowContent row() const;
    QVariantMap trackersChip() const;
    QVariantMap linksChip() const;
    QVariantMap imagesChip() const;
    QString toggleTitle() const;
    int webGeneration() const { return webGeneration_; }

    // The card came into view (or its message changed): the cache, else one engine command.
    Q_INVOKABLE void appear();
    Q_INVOKABLE void toggleText();
    Q_INVOKABLE void showImages();
    // The page failed: the text is shown, and the toggle offers the HTML again.
    Q_INVOKABLE void pageFailed();
    Q_INVOKABLE void setHover(const QUrl& url);
    Q_INVOKABLE void setRemoteImages(int count);

    void classBegin() override { building_ = true; }
    void componentComplete() override;

signals:
    void changed();
    void messageIdChanged();

private:
    void defaultsChanged(const QString& key);

    ModelBinding<AppModel> model_;
    QString accountId_;
    QString messageId_;
    bool webAvailable_ = false;
    State state_ = State::loading;
    std::optional<MailRich> rich_;
    bool imagesOnce_ = false;
    bool asText_ = false;
    qreal height_ = 120;
    QUrl hover_;
    int remoteImages_ = 0;
    int webGeneration_ = 0;
    bool building_ = false;
    bool fromQml_ = false;
};

} // namespace corvella::app
