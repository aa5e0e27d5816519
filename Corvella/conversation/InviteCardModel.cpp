/*
 * Turns the invitation found in one message into the text, flags and actions of a card. The free
 * functions work from their arguments alone; the model feeds them its copy of the invitation and
 * the account's details. refresh() rebuilds that copy whenever the ids, the app model, its
 * conversations or its snapshot change, and one shared signal makes the view read the properties
 * again. Answers go out through the model's client, and the saved answer is then read back from
 * the snapshot or the guest list, not kept here.
 */
#include "conversation/InviteCardModel.h"

#include "model/AppModel.h"
#include "model/agenda/AgendaLinks.h"
#include "model/session/Commands.h"
#include "model/session/EngineDates.h"
#include "model/text/SendTexts.h"
#include "platform/Clock.h"

#include <QUrl>

namespace corvella::app {

std::optional<QString> inviteSavedAnswer(const MailInvite& invite, const QString& accountId,
                                         const QString& accountAddress,
                                         const std::vector<InviteAnswerMark>& answers) {
    if (const InviteAnswerMark* mark = findInviteAnswer(answers, accountId, invite.uid))
        return mark->answer;
    // The first guest entry with the account's address decides. A status outside the three below
    // counts as no answer, and later entries for the same address are not looked at.
    for (const MailInvite::Attendee& a : invite.attendees) {
        if (a.address.compare(accountAddress, Qt::CaseInsensitive) != 0)
            continue;
        if (a.status == u"ACCEPTED")
            return QStringLiteral("accept");
        if (a.status == u"TENTATIVE")
            return QStringLiteral("maybe");
        if (a.status == u"DECLINED")
            return QStringLiteral("decline");
        return std::nullopt;
    }
    return std::nullopt;
}

QString inviteAnswerTitle(const std::optional<QString>& saved) {
    if (!saved)
        return QStringLiteral("Vai participar?");
    if (*saved == u"accept")
        return QStringLiteral("Você vai.");
    // Any saved value other than "accept" and "maybe" falls through to the declined text.
    if (*saved == u"maybe")
        return QStringLiteral("Você respondeu talvez.");
    return QStringLiteral("Você recusou.");
}

QString inviteAnswerFailure(const std::optional<QString>& code) {
    // An empty code never equals the literal, so it goes on to the general message as
    // "network_failed".
    if (code == u"invite_missing")
        return QStringLiteral("Este convite não pode ser respondido por e-mail.");
    return sendErrorMessage(code.value_or(QStringLiteral("network_failed")));
}

QString inviteGuestCount(int count) {
    return QString::number(count) +
           (count == 1 ? QStringLiteral(" convidado") : QStringLiteral(" convidados"));
}

std::optional<QString> inviteCallUrl(const MailInvite& invite) {
    if (!invite.conference)
        return std::nullopt;
    // Strict parsing plus a scheme and a host: a bare meeting code has neither and gives no link.
    // The invitation's own text is returned, not the parsed form.
    const QUrl url(*invite.conference, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty())
        return std::nullopt;
    return *invite.conference;
}

std::expected<NewCalendarEvent, QString> inviteCalendarEvent(const MailInvite& invite) {
    // An all-day start is read as a plain day, any other as a date with a time; an unreadable one
    // stops here, before any event exists.
    const auto start = invite.allDay ? parseDayDate(invite.start) : parseIsoDateTime(invite.start);
    if (!start)
        return std::unexpected(QStringLiteral("Não foi possível ler a data do convite."));
    NewCalendarEvent e;
    e.title = invite.summary.isEmpty() ? QStringLiteral("Convite") : invite.summary;
    e.allDay = invite.allDay;
    e.start = *start;
    const auto end = invite.endDate();
    if (invite.allDay) {
        // The end day is not included: the event's last day is the one before, never before the start.
        const QDateTime last = end ? end->toLocalTime().date().addDays(-1).startOfDay() : *start;
        // Steps back to the last day, then forward again to an excluded end. Start 10 May, end 12
        // May: last day 11 May, stored end 12 May. Start and end both 10 May: the step back gives
        // 9 May, max() lifts it to 10 May, and the end becomes 11 May, so the event lasts at least
        // one day.
        e.end = std::max(last, *start).toLocalTime().date().addDays(1).startOfDay();
    } else {
        // A timed invitation without an end gets one hour: 14:00 runs to 15:00.
        e.end = end ? *end : start->addSecs(3600);
    }
    e.location = invite.location;
    e.url = inviteCallUrl(invite);
    QStringList notes;
    // The notes keep the conference text even when it is no valid link and the event's url stays
    // empty.
    if (invite.conference)
        notes << *invite.conference;
    if (invite.description)
        notes << *invite.description;
    e.notes = notes.join(QStringLiteral("\n\n"));
    return e;
}

InviteCardModel::InviteCardModel(QObject* parent) : QObject(parent) {}

QObject* InviteCardModel::appModelObject() const {
    return model_;
}

void InviteCardModel::setAppModelObject(QObject* object) {
    // The connections are made inside the callback, so they belong to the model being taken; when
    // take() answers false, the card is not read again.
    if (!model_.take(object, [this](AppModel& model) {
            model_.connect(&model, &AppModel::conversationsChanged, this, &InviteCardModel::refresh);
            model_.connect(&model, &AppModel::snapshotChanged, this, &InviteCardModel::refresh);
        }))
        return;
    refresh();
}

void InviteCardModel::setConversationId(const QString& id) {
    if (id == conversationId_)
        return;
    conversationId_ = id;
    refresh();
}

void InviteCardModel::setMessageId(const QString& id) {
    if (id == messageId_)
        return;
    messageId_ = id;
    refresh();
}

void InviteCardModel::refresh() {
    // Cleared first, so a message that is gone or carries no invitation leaves the card absent
    // instead of showing the previous one.
    invite_.reset();
    if (model_) {
        for (const Conversation& c : model_->conversationValues()) {
            if (c.id != conversationId_)
                continue;
            for (const ConversationMessage& m : c.messages)
                if (m.id == messageId_ && m.invite) {
                    // Held by value: the getters run long after this loop and must not depend on
                    // the model's list.
                    invite_ = *m.invite;
                    authorSelf_ = m.authorSelf;
                    accountId_ = c.accountId;
                }
        }
        // Must follow the search above, which sets the account id looked up here.
        for (const MailAccount& a : model_->accounts())
            if (a.id == accountId_) {
                accountAddress_ = a.address;
                accountColor_ = a.color;
            }
    }
    Q_EMIT changed();
}

std::optional<QString> InviteCardModel::savedAnswer() const {
    if (!invite_)
        return std::nullopt;
    // Stands in when there is no snapshot; the guest list alone then decides.
    static const std::vector<InviteAnswerMark> none;
    const bool held = model_ && model_->snapshotValue();
    return inviteSavedAnswer(*invite_, accountId_, accountAddress_,
                             held ? model_->snapshotValue()->inviteAnswers : none);
}

QString InviteCardModel::title() const {
    if (!invite_)
        return {};
    return invite_->summary.isEmpty() ? QStringLiteral("Convite") : invite_->summary;
}

bool InviteCardModel::cancelled() const {
    return invite_ && invite_->method == u"CANCEL";
}

QString InviteCardModel::zoneNote() const {
    if (!invite_)
        return {};
    // The platform's clock comes first, so the note follows the same "now" as whatever else uses
    // it; system time is the fallback.
    const QDateTime now =
        model_ && model_->platform().clock ? model_->platform().clock->now() : QDateTime::currentDateTime();
    return invite_->timeZoneNote(now).value_or(QString());
}

QString InviteCardModel::place() const {
    // A location that only repeats the conference text is not shown as a place.
    if (!invite_ || !invite_->location || invite_->location == invite_->conference)
        return {};
    return *invite_->location;
}

QString InviteCardModel::organizer() const {
    if (!invite_ || !invite_->organizer)
        return {};
    const auto& o = *invite_->organizer;
    return QStringLiteral("Organizado por ") + (o.name.isEmpty() ? o.address : o.name);
}

QString InviteCardModel::guestCount() const {
    // An empty guest list gives no text rather than "0 convidados".
    return invite_ && !invite_->attendees.isEmpty() ? inviteGuestCount(int(invite_->attendees.size()))
                                                    : QString();
}

QVariantList InviteCardModel::guests() const {
    QVariantList out;
    if (!invite_)
        return out;
    for (const auto& a : invite_->attendees) {
        // Maps the invitation's upper-case statuses to the view's words; any other status, a guest
        // yet to reply included, becomes "none".
        const QString status = a.status == u"ACCEPTED"    ? QStringLiteral("accepted")
                               : a.status == u"DECLINED"  ? QStringLiteral("declined")
                               : a.status == u"TENTATIVE" ? QStringLiteral("tentative")
                                                          : QStringLiteral("none");
        out.append(QVariantMap{{"label", MailInvite::Person{a.name, a.address}.displayName()},
                               {"address", a.address},
                               {"status", status}});
    }
    return out;
}

bool InviteCardModel::canJoin() const {
    return invite_ && !cancelled() && inviteCallUrl(*invite_).has_value();
}

bool InviteCardModel::showsAnswers() const {
    // The user's own invitation offers no answer buttons, even when it expects answers.
    return invite_ && invite_->expectsAnswer() && !authorSelf_;
}

void InviteCardModel::joinCall() {
    if (invite_)
        if (const auto url = inviteCallUrl(*invite_))
            Q_EMIT callRequested(*url);
}

void InviteCardModel::addToCalendar() {
    if (!invite_ || !model_)
        return;
    auto notice = [this](const QString& text, bool error) {
        model_->setNotice(Notice{text, error});
    };
    CalendarStore* store = model_->platform().calendars;
    // Full access skips the request; any other level must be granted writing first. A platform
    // without a calendar store ends in the same notice.
    if (!store || (store->access() != CalendarStore::Access::full && !store->requestWriteOnly())) {
        notice(QStringLiteral(
                   "O Corvella não tem permissão para adicionar eventos. Libere a gravação na pasta de "
                   "calendários do Corvella."),
               true);
        return;
    }
    const auto event = inviteCalendarEvent(*invite_);
    if (!event) {
        notice(event.error(), true);
        return;
    }
    const auto id = store->save(*event);
    if (!id) {
        notice(QStringLiteral("Não foi possível adicionar ao Calendário. Tente de novo."), true);
        return;
    }
    // Linked only after a successful save, since the link needs the id that save() gives.
    linkAgendaEvent(model_->platform().defaults, *id, invite_->uid);
    notice(QStringLiteral("“") + event->title + QStringLiteral("” adicionado ao Calendário."), false);
}

void InviteCardModel::answer(const QString& value) {
    // One answer at a time: busy_ is set before the call and turns away a second click until the
    // reply arrives.
    if (busy_ || !invite_ || !model_)
        return;
    busy_ = true;
    Q_EMIT changed();
    const auto& client = model_->client();
    if (!client) {
        // No call will come back to clear the flag, so it is released here.
        busy_ = false;
        Q_EMIT changed();
        return;
    }
    client->call(command::mail_invite_reply(),
                 QJsonObject{{"accountId", accountId_}, {"messageId", messageId_}, {"answer", value}}, this,
                 [this](CallResult result) {
                     // The chosen value is not stored on success: the title changes once refreshed
                     // data carries the answer. On failure the earlier answer stays and a notice
                     // explains.
                     if (result) {
                         model_->refresh();
                     } else {
                         model_->setNotice(Notice{inviteAnswerFailure(result.error().commandCode()), true});
                     }
                     // Cleared on both outcomes, or the card would take no further answers.
                     busy_ = false;
                     Q_EMIT changed();
                 });
}

} // namespace corvella::app
