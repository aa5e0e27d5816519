#pragma once

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QString>
#include <optional>
#include <vector>

class QFileSystemWatcher;

// The user's calendars. On this desktop they are a folder of iCalendar files: each subfolder of
// `calendars/` in the data folder is one calendar (one event per `.ics` file), titled by its
// `displayname` file or else its name; linked folders are followed, so a synced calendar can be
// linked in. New events go to `calendars/corvella/`. Main thread only.
namespace corvella::app {

// One occurrence of an event, as read.
struct CalendarEvent {
    QString itemId; // calendar folder, "/", the file's base name ("#UID" added when a file holds several)
    QString uid;
    std::optional<QString> title; // none when the event has no SUMMARY
    QDateTime start;
    QDateTime end;
    bool allDay = false;
    std::optional<QString> location;
    QString calendar; // the calendar's title
    bool operator==(const CalendarEvent&) const = default;
};

// An event to add: all-day events run from the start's day to the end's day (not included).
struct NewCalendarEvent {
    QString title;
    bool allDay = false;
    QDateTime start;
    QDateTime end;
    std::optional<QString> location;
    std::optional<QString> url;
    QString notes;
};

class CalendarStore : public QObject {
    Q_OBJECT
public:
    enum class Access { notDetermined, writeOnly, full };
    using QObject::QObject;

    virtual Access access() const = 0;
    // Grants full access (the user's consent); false only when the calendar folder cannot be made
    // or written.
    virtual bool requestFull() = 0;
    // Grants writing while nothing was decided; false only when the folder cannot be made or written.
    virtual bool requestWriteOnly() = 0;
    // Every occurrence starting before `end` and ending after `start`, in no set order.
    virtual std::vector<CalendarEvent> events(const QDateTime& start, const QDateTime& end) = 0;
    // The new event's item id; none when it could not be written.
    virtual std::optional<QString> save(const NewCalendarEvent& event) = 0;
    // The folder that holds the calendars, for showing it to the user.
    virtual QString folder() const = 0;

Q_SIGNALS:
    // A calendar file was added, changed or removed, here or by another program.
    void changed();
};

class UserDefaults;

class FolderCalendarStore : public CalendarStore {
    Q_OBJECT
public:
    // `root` is the `calendars` folder; the access state is kept in `defaults`.
    FolderCalendarStore(QString root, UserDefaults* defaults, QObject* parent = nullptr);
    ~FolderCalendarStore() override;

    Access access() const override;
    bool requestFull() override;
    bool requestWriteOnly() override;
    std::vector<CalendarEvent> events(const QDateTime& start, const QDateTime& end) override;
    std::optional<QString> save(const NewCalendarEvent& event) override;

    QString folder() const override { return root_; }
    // Occurrences expanded for one event and one range, at most.
    static constexpr int maxOccurrences = 5000;

private:
    struct Parsed;
    const Parsed& parsed(const QString& path);
    bool prepareOwnFolder();
    void watch();

    QString root_;
    UserDefaults* defaults_;
    QFileSystemWatcher* watcher_;
    // Files read, by path; read again when their size or modification time changes.
    QHash<QString, std::shared_ptr<Parsed>> cache_;
};

// The system's calendar files, parsed: for tests of the reading and writing alone.
std::vector<CalendarEvent> readCalendarText(const QByteArray& text, const QString& itemId,
                                            const QString& calendar, const QDateTime& start,
                                            const QDateTime& end);
QByteArray writeCalendarText(const NewCalendarEvent& event, const QString& uid, const QDateTime& stamp);

} // namespace corvella::app
