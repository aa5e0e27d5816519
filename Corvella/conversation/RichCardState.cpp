/*
 * Keeps what one mail card needs to show a message as a rich page or as text, beside a cache of
 * pages shared by the whole process. appear() looks in that cache first and otherwise asks the
 * model, whose answer goes into the cache and, if the card still has the same ids, into rich_ and
 * state_. Chips, counts and titles are computed anew from the current fields on each read, so a
 * change only has to be announced.
 */
#include "conversation/RichCardState.h"

#include "model/AppModel.h"
#include "platform/UserDefaults.h"

namespace corvella::app {

namespace {

QString cacheKey(const QString& accountId, const QString& messageId) {
    // A separator no account id holds keeps ("a", "b:c") apart from ("a:b", "c").
    return accountId + QChar(0) + messageId;
}

QVariantMap chipMap(const std::optional<PrivacyChip>& chip) {
    if (!chip)
        return {};
    return {{"text", chip->text}, {"symbol", chip->symbol}, {"tone", chip->tone}, {"tooltip", chip->tooltip}};
}

const QString imagesKey = QStringLiteral("mail.images");

} // namespace

RichCache& RichCache::shared() {
    static RichCache cache;
    return cache;
}

// Counts the HTML alone at two bytes per QChar, so 1000 characters weigh 2000. Insertion and
// removal must use the same measure, or bytes_ drifts from the entries held.
qint64 RichCache::sizeOf(const MailRich& rich) {
    return qint64(rich.html.size()) * qint64(sizeof(QChar));
}

std::optional<MailRich> RichCache::find(const QString& accountId, const QString& messageId) {
    const auto it = items_.find(cacheKey(accountId, messageId));
    if (it == items_.end())
        return std::nullopt;
    // A successful lookup counts as a use. The counter rises here and on every insert, so no two
    // entries share a stamp.
    it->used = ++clock_;
    return it->rich;
}

void RichCache::insert(const QString& accountId, const QString& messageId, MailRich rich) {
    const QString key = cacheKey(accountId, messageId);
    // A replaced entry's size comes off first; otherwise a second answer for one message would
    // count its page twice.
    if (const auto it = items_.constFind(key); it != items_.constEnd())
        bytes_ -= sizeOf(it->rich);
    bytes_ += sizeOf(rich);
    items_.insert(key, Entry{std::move(rich), ++clock_});
    // The least recently used go first: a walk over the entries costs little beside an answer.
    while (bytes_ > budget_ && items_.size() > 1) {
        // The entry just inserted has the highest stamp, so it is not the one dropped, and a page
        // larger than the whole budget stays alone. With a budget of 100, sizes 60 and 30 and a
        // new 40, the 60 goes if it is oldest, leaving 70.
        auto oldest = items_.begin();
        for (auto it = items_.begin(); it != items_.end(); ++it)
            if (it->used < oldest->used)
                oldest = it;
        bytes_ -= sizeOf(oldest->rich);
        items_.erase(oldest);
    }
}

void RichCache::clear() {
    items_.clear();
    bytes_ = 0;
}

RichCardState::RichCardState(QObject* parent) : QObject(parent) {}

QObject* RichCardState::appModelObject() const {
    return model_;
}

void RichCardState::setAppModel(AppModel* model) {
    setAppModelObject(model);
}

void RichCardState::setAppModelObject(QObject* model) {
    if (!model_.take(model, [this](AppModel& m) {
            if (UserDefaults* defaults = m.platform().defaults)
                model_.connect(defaults, &UserDefaults::changed, this, &RichCardState::defaultsChanged);
        }))
        return;
    Q_EMIT changed();
}

// Loads nothing by itself. When both ids change, set the account first, since a new message id
// starts the load with the account held at that moment.
void RichCardState::setAccountId(const QString& id) {
    if (accountId_ == id)
        return;
    accountId_ = id;
    Q_EMIT changed();
}

void RichCardState::setMessageId(const QString& id) {
    if (messageId_ == id)
        return;
    messageId_ = id;
    Q_EMIT messageIdChanged();
    // While QML is still setting properties the account may not be there yet, so loading waits for
    // componentComplete(). Without that call fromQml_ is not set here, and the owner has to call
    // appear().
    if (fromQml_ && !building_)
        appear();
}

void RichCardState::setWebAvailable(bool available) {
    if (webAvailable_ == available)
        return;
    webAvailable_ = available;
    Q_EMIT changed();
}

QString RichCardState::stateName() const {
    switch (state_) {
    case State::ready:
        return QStringLiteral("ready");
    case State::loading:
        return QStringLiteral("loading");
    case State::missing:
        break;
    }
    return QStringLiteral("missing");
}

bool RichCardState::imagesPreference() const {
    // On when unset or not a flag.
    return !model_ || !model_->platform().defaults || model_->platform().defaults->flag(imagesKey, true);
}

void RichCardState::setHeight(qreal height) {
    if (height_ == height)
        return;
    height_ = height;
    Q_EMIT changed();
}

QString RichCardState::hoverText() const {
    if (asText_)
        return {};
    return hoverStatusText(hover_).value_or(QString());
}

// With the preference off and 3 remote images reported this gives 3; it drops to 0 once the user
// shows them or switches to text.
int RichCardState::blocked() const {
    return imagesPreference() || imagesOnce_ || asText_ ? 0 : remoteImages_;
}

PrivacyRowContent RichCardState::row() const {
    return privacyRow(state_ == State::ready ? rich_ : std::nullopt, blocked(), asText_);
}

QVariantMap RichCardState::trackersChip() const {
    return chipMap(row().trackers);
}

QVariantMap RichCardState::linksChip() const {
    return chipMap(row().cleanedLinks);
}

QVariantMap RichCardState::imagesChip() const {
    return chipMap(row().blockedImages);
}

QString RichCardState::toggleTitle() const {
    return row().toggle.value_or(QString());
}

void RichCardState::appear() {
    if (messageId_.isEmpty())
        return;
    if (auto cached = RichCache::shared().find(accountId_, messageId_)) {
        rich_ = std::move(cached);
        state_ = State::ready;
        Q_EMIT changed();
        return;
    }
    // Without the web engine the page cannot be shown: the text stays, and nothing is asked.
    if (!model_ || !webAvailable_) {
        if (state_ != State::ready) {
            state_ = State::missing;
            Q_EMIT changed();
        }
        return;
    }
    // The answer may arrive after the card is destroyed or given another message: the guarded
    // pointer notices the first, the copied ids the second.
    QPointer<RichCardState> self(this);
    const QString account = accountId_, id = messageId_;
    model_->mailRich(account, id, [self, account, id](std::optional<MailRich> rich) {
        // Kept even when the card has gone: the next appearance shows it at once.
        if (rich)
            RichCache::shared().insert(account, id, *rich);
        if (!self || self->accountId_ != account || self->messageId_ != id)
            return;
        if (rich) {
            self->rich_ = std::move(rich);
            self->state_ = State::ready;
        } else if (self->state_ != State::ready) {
            self->state_ = State::missing;
        }
        Q_EMIT self->changed();
    });
}

void RichCardState::componentComplete() {
    building_ = false;
    fromQml_ = true;
    appear();
}

void RichCardState::toggleText() {
    asText_ = !asText_;
    if (!asText_)
        ++webGeneration_; // a fresh page
    Q_EMIT changed();
}

void RichCardState::showImages() {
    if (imagesOnce_)
        return;
    imagesOnce_ = true;
    Q_EMIT changed();
}

void RichCardState::pageFailed() {
    if (asText_)
        return;
    // Falls back to the text. Going back through toggleText() raises webGeneration_, so the page
    // is tried afresh.
    asText_ = true;
    Q_EMIT changed();
}

void RichCardState::setHover(const QUrl& url) {
    if (hover_ == url)
        return;
    hover_ = url;
    Q_EMIT changed();
}

void RichCardState::setRemoteImages(int count) {
    if (remoteImages_ == count)
        return;
    remoteImages_ = count;
    Q_EMIT changed();
}

void RichCardState::defaultsChanged(const QString& key) {
    // imagesPreference() reads the stored value on each call, so announcing the change is enough;
    // there is no copy to update.
    if (key == imagesKey)
        Q_EMIT changed();
}

} // namespace corvella::app
