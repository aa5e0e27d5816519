#pragma once

#include "agenda/AgendaEntries.h"

#include <QDateTime>
#include <QObject>
#include <QtQml/qqml.h>
#include <vector>

// The window's view of the user's calendars: whether they may be read, and the events of the day
// last loaded. One per main window, shared by the day page and the pending list.
namespace corvella::app {

class AgendaCalendar : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool authorized READ authorized NOTIFY changed)
    Q_PROPERTY(bool requestFailed READ requestFailed NOTIFY changed)
public:
    explicit AgendaCalendar(QObject* parent = nullptr);

    bool authorized() const { return authorized_; }
    bool requestFailed() const { return requestFailed_; }
    const std::vector<AgendaEvent>& events() const { return events_; }

    // Reads the access state and, with full access, the events of the day holding `date`.
    Q_INVOKABLE void reload(const QDateTime& date);
    // Asks for full access; the caller reloads afterwards.
    Q_INVOKABLE void requestAccess();

    // For tests and the store's answers.
    void setState(bool authorized, std::vector<AgendaEvent> events);
    void setRequestFailed(bool failed);

Q_SIGNALS:
    void changed();

private:
    bool authorized_ = false;
    bool requestFailed_ = false;
    std::vector<AgendaEvent> events_;
};

} // namespace corvella::app
