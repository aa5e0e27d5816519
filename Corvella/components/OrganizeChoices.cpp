#include "components/OrganizeChoices.h"

#include "model/AppModel.h"
#include "model/mail/InboxOperations.h"
#include "model/mail/InboxState.h"
#include "model/mail/LaterChoices.h"
#include "model/mail/MoveTargets.h"
#include "model/session/Commands.h"
#include "model/text/TextFold.h"
#include "platform/Clock.h"

#include <memory>

namespace corvella::app {

namespace {

QVariantMap targetMap(const MoveTarget& t) {
    static const char* kinds[] = {"folder", "inbox", "archive", "trash", "spam"};
    return {{"kind", QString::fromLatin1(kinds[int(t.kind)])},
            {"target", t.target},
            {"title", moveTargetTitle(t)},
            {"symbol", moveTargetSymbol(t)}};
}

// Walks the list one conversation after the other, each awaited before the next.
void walk(std::vector<Conversation> list,
          std::function<void(const Conversation&, std::function<void()>)> step) {
    struct Walk {
        std::vector<Conversation> list;
        std::function<void(const Conversation&, std::function<void()>)> step;
        std::function<void(size_t)> next;
    };
    auto w = std::make_shared<Walk>(Walk{std::move(list), std::move(step), {}});
    w->next = [w](size_t i) {
        if (i >= w->list.size()) {
            w->next = nullptr;
            return;
        }
        w->step(w->list[i], [w, i] {
            if (w->next)
                w->next(i + 1);
        });
    };
    w->next(0);
}

} // namespace

// ---- one conversation of the model ----

QObject* ConversationChoices::appModelObject() const {
    return model_;
}

void ConversationChoices::setAppModel(AppModel* model) {
    setAppModelObject(model);
}

void ConversationChoices::setAppModelObject(QObject* model) {
    if (!model_.take(model, [this](AppModel& m) {
            for (auto signal : {&AppModel::conversationsChanged, &AppModel::snapshotChanged,
                                &AppModel::moveTargetsChanged, &AppModel::snoozeSyncChanged})
                model_.connect(&m, signal, this, &ConversationChoices::changed);
        }))
        return;
    Q_EMIT changed();
}

void ConversationChoices::setConversationId(const QString& id) {
    if (id == conversationId_)
        return;
    conversationId_ = id;
    Q_EMIT changed();
}

const Conversation* ConversationChoices::conversation() const {
    if (model_)
        for (const auto& c : model_->conversationValues())
            if (c.id == conversationId_)
                return &c;
    return nullptr;
}

QDateTime ConversationChoices::now() const {
    return model_ && model_->platform().clock ? model_->platform().clock->now()
                                              : QDateTime::currentDateTime();
}

// ---- moving ----

MoveChoices::MoveChoices(QObject* parent) : ConversationChoices(parent) {}

void MoveChoices::setFilter(const QString& filter) {
    if (filter == filter_)
        return;
    filter_ = filter;
    Q_EMIT changed();
}

QVariantList MoveChoices::rows() const {
    QVariantList out;
    const Conversation* c = conversation();
    if (!c)
        return out;
    static const std::vector<FolderOption> none;
    const auto& all = model_->moveTargets();
    const auto found = all.find(c->accountId);
    for (const auto& t : visibleMoveTargets(*c, found == all.end() ? none : found->second, filter_))
        out << targetMap(t);
    return out;
}

bool MoveChoices::showsSearch() const {
    const Conversation* c = conversation();
    if (!c)
        return false;
    const auto found = model_->moveTargets().find(c->accountId);
    return found != model_->moveTargets().end() && showsFolderSearch(qsizetype(found->second.size()));
}

bool MoveChoices::loading() const {
    const Conversation* c = conversation();
    return c && !model_->moveTargets().contains(c->accountId);
}

void MoveChoices::opened() {
    setFilter({});
    if (const Conversation* c = conversation())
        model_->loadMoveTargets(c->accountId);
}

QVariantMap MoveChoices::first() const {
    const auto list = rows();
    return list.isEmpty() ? QVariantMap() : list.front().toMap();
}

// ---- snoozing ----

SnoozeChoices::SnoozeChoices(QObject* parent) : ConversationChoices(parent) {}

bool SnoozeChoices::snoozed() const {
    const Conversation* c = conversation();
    return c && c->snoozedUntil;
}

QString SnoozeChoices::snoozedLine() const {
    const Conversation* c = conversation();
    if (!c || !c->snoozedUntil)
        return {};
    return QStringLiteral("Adiada até ") + LaterChoices::label(*c->snoozedUntil, now());
}

QString SnoozeChoices::note() const {
    return model_ && model_->snoozeSync()
               ? QStringLiteral(
                     "Vale nos computadores com o Corvella; no celular, a conversa continua na Caixa.")
               : QStringLiteral("Só neste computador: no celular, a conversa continua na Caixa.");
}

QVariantList SnoozeChoices::presets() const {
    const QDateTime at = now();
    QVariantList out;
    for (const auto& choice : LaterChoices::snooze(at))
        out << QVariantMap{
            {"title", choice.title}, {"detail", LaterChoices::label(choice.date, at)}, {"date", choice.date}};
    return out;
}

void SnoozeChoices::snooze(const QDateTime& until) {
    if (const Conversation* c = conversation())
        model_->snooze(Conversation(*c), until);
}

void SnoozeChoices::wake() {
    if (const Conversation* c = conversation())
        model_->unsnooze(Conversation(*c));
}

// ---- tags ----

QString trimmedTagName(const QString& typed) {
    qsizetype start = 0;
    qsizetype end = typed.size();
    while (start < end && (typed[start] == u' ' || typed[start] == u'\t'))
        ++start;
    while (end > start && (typed[end - 1] == u' ' || typed[end - 1] == u'\t'))
        --end;
    return typed.mid(start, end - start);
}

std::optional<TagInfo> sameTag(const std::vector<TagInfo>& tags, const QString& typed) {
    for (const auto& tag : tags)
        if (foldedEqual(tag.name, typed))
            return tag;
    return std::nullopt;
}

TagChoices::TagChoices(QObject* parent) : ConversationChoices(parent) {}

QVariantList TagChoices::tags() const {
    QVariantList out;
    if (!model_ || !model_->snapshotValue())
        return out;
    const Conversation* c = conversation();
    for (const auto& tag : model_->snapshotValue()->tags) {
        const bool on = c && std::find(c->tags.begin(), c->tags.end(), tag.name) != c->tags.end();
        out << QVariantMap{{"id", tag.id}, {"name", tag.name}, {"checked", on}};
    }
    return out;
}

bool TagChoices::tagged() const {
    const Conversation* c = conversation();
    return c && !c->tags.empty();
}

void TagChoices::setTag(const QString& tagId, bool on) {
    if (const Conversation* c = conversation())
        model_->setTag(Conversation(*c), tagId, on);
}

void TagChoices::submit(const QString& name) {
    const QString trimmed = trimmedTagName(name);
    if (trimmed.isEmpty() || !model_)
        return;
    const Conversation* c = conversation();
    if (!c)
        return;
    const Conversation copy = *c;
    QPointer<TagChoices> self(this);
    static const std::vector<TagInfo> none;
    const auto& all = model_->snapshotValue() ? model_->snapshotValue()->tags : none;
    if (const auto existing = sameTag(all, trimmed)) {
        // No second tag of the same name: the one there goes on (unless it is on already).
        if (std::find(copy.tags.begin(), copy.tags.end(), existing->name) == copy.tags.end())
            model_->setTag(copy, existing->id, true, [self] {
                if (self)
                    Q_EMIT self->submitted(true);
            });
        else
            Q_EMIT submitted(true);
        return;
    }
    model_->createTag(trimmed, copy, [self](bool created) {
        if (self)
            Q_EMIT self->submitted(created);
    });
}

void TagChoices::rename(const QString& tagId, const QString& name) {
    if (!model_)
        return;
    QPointer<AppModel> model = model_.data();
    model_->renameTag(tagId, name, [model](bool ok) {
        if (!ok && model)
            model->setNotice(Notice{QStringLiteral("Já existe uma etiqueta com esse nome."), true});
    });
}

void TagChoices::remove(const QString& tagId) {
    if (model_)
        model_->saveChange(command::tag_delete(), {{QStringLiteral("id"), tagId}});
}

// ---- drops ----

ConversationDropTarget::ConversationDropTarget(QObject* parent) : QObject(parent) {}

QObject* ConversationDropTarget::appModelObject() const {
    return model_;
}

void ConversationDropTarget::setAppModel(AppModel* model) {
    setAppModelObject(model);
}

void ConversationDropTarget::setAppModelObject(QObject* model) {
    model_.take(model);
    Q_EMIT changed();
}

QObject* ConversationDropTarget::inboxObject() const {
    return inbox_;
}

void ConversationDropTarget::setInboxObject(QObject* inbox) {
    setInbox(qobject_cast<InboxState*>(inbox));
}

void ConversationDropTarget::setInbox(InboxState* inbox) {
    inbox_ = inbox;
    Q_EMIT changed();
}

bool ConversationDropTarget::receive(const QStringList& texts) {
    if (!model_)
        return false;
    const auto list = ConversationDrop::matched(model_->conversationValues(), texts);
    if (list.empty())
        return false;
    perform(list);
    return true;
}

void ConversationDropTarget::move(const std::vector<Conversation>& list, const MoveTarget& target) {
    if (list.size() == 1) {
        if (inbox_) {
            AppModelInboxOperations ops(*model_);
            inbox_->move(list.front(), target, ops);
        } else {
            model_->move(list.front(), target);
        }
        return;
    }
    if (inbox_)
        inbox_->setSelection({});
    model_->moveConversations(list, target);
}

void ConversationDropTarget::perform(const std::vector<Conversation>& list) {
    if (!model_ || list.empty())
        return;
    QPointer<AppModel> model = model_.data();
    if (!folderTarget_.isEmpty()) {
        const MoveTarget target = MoveTarget::folder(folderTarget_, folderTitle_);
        const auto kept = ConversationDrop::forFolder(list, account_, target);
        if (!kept.empty())
            move(kept, target);
        return;
    }
    if (!tagId_.isEmpty()) {
        const QString tag = tagId_;
        walk(ConversationDrop::toTag(list), [model, tag](const Conversation& c, std::function<void()> next) {
            if (model)
                model->setTag(c, tag, true, next);
        });
        return;
    }
    const auto view = inboxViewFromName(view_);
    if (!view)
        return;
    if (const auto target = ConversationDrop::viewMove(*view)) {
        move(list, *target);
    } else if (*view == InboxView::starred) {
        walk(ConversationDrop::toStar(list), [model](const Conversation& c, std::function<void()> next) {
            if (model)
                model->saveChange(command::mail_star(),
                                  {{QStringLiteral("accountId"), c.accountId},
                                   {QStringLiteral("threadId"), c.threadId},
                                   {QStringLiteral("on"), true}},
                                  [next](bool) { next(); });
        });
    } else if (*view == InboxView::bills) {
        walk(ConversationDrop::toBills(list), [model](const Conversation& c, std::function<void()> next) {
            if (model)
                model->addToBills(c, next);
        });
    }
}

} // namespace corvella::app
