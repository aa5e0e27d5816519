#pragma once

#include "agenda/AgendaEntries.h"
#include "components/ModelBinding.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QtQml/qqml.h>
#include <optional>
#include <vector>

// The window's view of the user's calendars: whether they may be read, and the events of the day
// last loaded, each with the invitation it was made from. One per main window, shared by the day
// page and the pending list. It loads the day again when the calendar files change, when a link
// is recorded and when the application becomes active.
namespace corvella::app {

class AppModel;
class CalendarStore;
class UserDefaults;
struct CalendarEvent;

// "Sem título" for an event without a title; the id is the item id, ":" and the start's seconds
// ("1741510800.0").
AgendaEvent agendaEventOf(const CalendarEvent& event, const QHash<QString, QString>& links);

class AgendaCalendar : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* appModel READ appModelObject WRITE setAppModelObject NOTIFY changed)
    Q_PROPERTY(bool authorized READ authorized NOTIFY changed)
    Q_PROPERTY(bool requestFailed READ requestFailed NOTIFY changed)
public:
    explicit AgendaCalendar(QObject* parent = nullptr);

    QObject* appModelObject() const;
    void setAppModelObject(QObject* model);
    // The store and settings directly (tests).
    void use(CalendarStore* store, UserDefaults* defaults);

    bool authorized() const { return authorized_; }
    bool requestFailed() const { return requestFailed_; }
    const std::vector<AgendaEvent>& events() const { return events_; }

    // Reads the access state and, with full access, the events of the day holding `date`.
    Q_INVOKABLE void reload(const QDateTime& date);
    // Asks for full access; the caller reloads afterwards.
    Q_INVOKABLE void requestAccess();

    // Shows the calendars' folder in the file manager (made first, so there is something to show).
    Q_INVOKABLE void revealFolder();

    // Without a store: the state as given (tests of the views).
    void setState(bool authorized, std::vector<AgendaEvent> events);
    void setRequestFailed(bool failed);

Q_SIGNALS:
    void changed();

private:
    void reloadLast();

    ModelBinding<AppModel> model_;
    QPointer<CalendarStore> store_;
    QPointer<UserDefaults> defaults_;
    std::optional<QDateTime> lastDate_;
    bool authorized_ = false;
    bool requestFailed_ = false;
    std::vector<AgendaEvent> events_;
};

} // namespace corvella::app
