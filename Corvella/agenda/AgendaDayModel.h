#pragma once

#include "agenda/AgendaEntries.h"
#include "components/ModelBinding.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqml.h>

// The agenda's day page as the view binds it: the day's entries (tasks from the task store,
// invitations from the conversations, events from the window's calendar) turned into the header,
// week strip, counts and the two sections' rows, rebuilt whenever one of them or the day changes.
// Clicks come back as the three requests the window answers.
namespace corvella::app {

class AppModel;
class AgendaCalendar;

class AgendaDayModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* appModel READ appModelObject WRITE setAppModelObject NOTIFY changed)
    Q_PROPERTY(QObject* calendar READ calendarObject WRITE setCalendarObject NOTIFY changed)
    Q_PROPERTY(QDateTime date READ date WRITE setDate NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString dateText READ dateText NOTIFY changed)
    Q_PROPERTY(QVariantList week READ week NOTIFY changed)
    Q_PROPERTY(QString taskBadge READ taskBadge NOTIFY changed)
    Q_PROPERTY(QString eventBadge READ eventBadge NOTIFY changed)
    Q_PROPERTY(QVariantList allDayRows READ allDayRows NOTIFY changed)
    Q_PROPERTY(QVariantList timedRows READ timedRows NOTIFY changed)
    Q_PROPERTY(bool empty READ empty NOTIFY changed)
    Q_PROPERTY(bool footnote READ footnote NOTIFY changed)
public:
    explicit AgendaDayModel(QObject* parent = nullptr);

    QObject* appModelObject() const;
    void setAppModelObject(QObject* model);
    QObject* calendarObject() const;
    void setCalendarObject(QObject* calendar);
    QDateTime date() const { return date_; }
    void setDate(const QDateTime& date);

    QString title() const;
    QString dateText() const;
    QVariantList week() const;
    QString taskBadge() const;
    QString eventBadge() const;
    QVariantList allDayRows() const { return rows(true); }
    QVariantList timedRows() const { return rows(false); }
    bool empty() const { return entries_.empty(); }
    bool footnote() const;
    const std::vector<AgendaEntry>& entries() const { return entries_; }
    const std::vector<AgendaInvite>& invites() const { return invites_; }

    // The current instant (the clock the titles count from), the same time of day n days on, the
    // start of a week cell's day.
    Q_INVOKABLE void goToday();
    Q_INVOKABLE void moveDay(int days);
    Q_INVOKABLE void selectDay(const QDateTime& day);
    // A click on a row's text: one of the three requests below.
    Q_INVOKABLE void open(const QString& entryId);
    // The event sheet's content: title, when, calendar, location and the invitations it stands for
    // ({text, conversationId, messageId}).
    Q_INVOKABLE QVariantMap eventSheet(const QString& entryId) const;

    // The clock the titles and today marks count from; the task store's when a model is set.
    void setNow(const QDateTime& now);
    QDateTime now() const;

    void refresh();

Q_SIGNALS:
    void changed();
    void dateChosen(const QDateTime& date);
    void taskRequested(const QString& taskId);
    void inviteRequested(const QString& conversationId, const QString& messageId);
    void eventRequested(const QString& entryId);

private:
    QVariantList rows(bool allDay) const;
    void choose(const QDateTime& date);

    ModelBinding<AppModel> model_;
    QPointer<AgendaCalendar> calendar_;
    QDateTime date_ = QDateTime::currentDateTime();
    std::optional<QDateTime> now_;
    std::vector<AgendaInvite> invites_;
    std::vector<AgendaEntry> entries_;
};

} // namespace corvella::app
