/*
 * Presents the session's scope and query as a list choice and as quick entries, and turns choices
 * back into calls on the session. Beyond the bound app model it keeps no state: a setter writes to
 * the session, and the session's changed() signal, passed on here, makes the page read the result.
 * Index 0 of the scope list stands for all accounts, so an account sits one place after its
 * position in the app model's list.
 */
#include "assistant/AssistantOverviewModel.h"

#include "assistant/AssistantTexts.h"
#include "model/AppModel.h"
#include "model/assistant/AssistantSession.h"

namespace corvella::app {

namespace {

// title and subtitle are keys for text(), not words to show. query is a function pointer, called
// anew for each comparison or submission.
struct Entry {
    const char* title;
    const char* subtitle;
    const char* symbol;
    AssistantQuery (*query)();
};

constexpr Entry kEntries[] = {
    {"myDay", "myDaySubtitle", "sun.max", &AssistantQuery::today},
    {"yourTurn", "yourTurnSubtitle", "arrowshape.turn.up.left", &AssistantQuery::mine},
    {"theirTurn", "theirTurnSubtitle", "hourglass", &AssistantQuery::theirs},
};

} // namespace

QObject* AssistantOverviewModel::appModelObject() const {
    return model_;
}

void AssistantOverviewModel::setAppModelObject(QObject* object) {
    if (!model_.take(object, [this](AppModel& model) {
            model_.connect(&model, &AppModel::snapshotChanged, this, &AssistantOverviewModel::changed);
            model_.connect(&model.assistant(), &AssistantSession::changed, this,
                           &AssistantOverviewModel::changed);
        }))
        return;
    Q_EMIT changed();
}

QString AssistantOverviewModel::text(const QString& key) const {
    return assistantText(key, assistantEnglish());
}

QStringList AssistantOverviewModel::scopeLabels() const {
    QStringList labels{text(QStringLiteral("allAccounts"))};
    if (model_)
        for (const MailAccount& a : model_->accounts())
            labels.append(a.name);
    return labels;
}

int AssistantOverviewModel::scopeIndex() const {
    if (!model_ || !model_->assistant().accountId())
        return 0;
    const auto accounts = model_->accounts();
    for (size_t i = 0; i < accounts.size(); ++i)
        if (accounts[i].id == *model_->assistant().accountId())
            return int(i) + 1;
    return -1;
}

void AssistantOverviewModel::setScopeIndex(int index) {
    if (!model_)
        return;
    const auto accounts = model_->accounts();
    // With two accounts, 0 or below clears the scope, 1 and 2 pick accounts[0] and accounts[1],
    // and 3 is ignored.
    if (index <= 0)
        model_->assistant().setAccountId(std::nullopt);
    else if (size_t(index) <= accounts.size())
        model_->assistant().setAccountId(accounts[size_t(index) - 1].id);
}

QVariantList AssistantOverviewModel::entries() const {
    QVariantList rows;
    for (const Entry& e : kEntries)
        rows.append(QVariantMap{{"title", text(QString::fromLatin1(e.title))},
                                {"subtitle", text(QString::fromLatin1(e.subtitle))},
                                {"symbol", QString::fromLatin1(e.symbol)},
                                {"highlighted", model_ && model_->assistant().query() == e.query()}});
    return rows;
}

void AssistantOverviewModel::choose(int entry) {
    if (!model_ || entry < 0 || entry >= int(std::size(kEntries)))
        return;
    const Entry& e = kEntries[entry];
    // The query is handed over ready-made; the title, in the language of the moment, serves as its
    // question.
    model_->assistant().submit(text(QString::fromLatin1(e.title)), e.query(), *model_, false, {});
}

} // namespace corvella::app
