/*
 * Reads a tree of .ics files as calendars, one subfolder per calendar, and writes new events into
 * a subfolder of its own. events() walks the folders, takes the text of a file through a cache and
 * hands it to readCalendarText, which groups the components by UID and expands the series inside
 * the asked range. save() goes the other way: writeCalendarText builds the text and a rename puts
 * it in place. Both depend on the access level in the user defaults, which the request methods set
 * once the own folder is ready. changed() is emitted when the watched folders, the access to
 * events or the saved events change.
 */
#include "platform/CalendarStore.h"

#include "platform/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QSaveFile>
#include <QSet>
#include <QTimeZone>
#include <QUuid>
#include <libical/ical.h>
#include <map>

namespace corvella::app {

namespace {

const QString accessKey = QStringLiteral("agenda.calendarAccess");
const QString ownFolder = QStringLiteral("corvella");

using Component = std::shared_ptr<icalcomponent>;

// The tree is freed with its last owner, so raw component and property pointers taken from it must
// not outlive the returned pointer.
Component parse(const QByteArray& text) {
    icalcomponent* c = icalparser_parse_string(text.constData());
    if (!c)
        return {};
    return Component(c, icalcomponent_free);
}

// A TZID as the system zone database knows it: libical may put its own prefix before the name
// ("/freeassociation.sourceforge.net/America/Sao_Paulo"), so leading parts are dropped until a
// known zone remains.
std::optional<QTimeZone> zoneOf(const char* tzid) {
    if (!tzid)
        return std::nullopt;
    QByteArray id(tzid);
    while (!id.isEmpty()) {
        if (QTimeZone::isTimeZoneIdAvailable(id))
            return QTimeZone(id);
        // The search starts at 1 to pass over a leading slash. "/prefix/America/Sao_Paulo" is cut
        // to "/America/Sao_Paulo" and, without its slash, becomes "America/Sao_Paulo", which is
        // known. A name with no slash left ends the search without a zone.
        const qsizetype slash = id.indexOf('/', 1);
        if (slash < 0)
            break;
        id = id.mid(slash + (id.startsWith('/') ? 0 : 1));
        if (id.startsWith('/'))
            id = id.mid(1);
    }
    return std::nullopt;
}

const char* tzidOf(icalproperty* p) {
    icalparameter* param = p ? icalproperty_get_first_parameter(p, ICAL_TZID_PARAMETER) : nullptr;
    return param ? icalparameter_get_tzid(param) : nullptr;
}

// A time of the file: a day is local midnight; UTC stays UTC; a named zone is read through the
// system's database; anything else floats in the local zone.
QDateTime toQt(const icaltimetype& t, const char* tzid) {
    // An unusable time becomes an invalid QDateTime; the callers test isValid() before they use
    // it.
    if (icaltime_is_null_time(t) || !icaltime_is_valid_time(t))
        return {};
    const QDate day(t.year, t.month, t.day);
    if (icaltime_is_date(t))
        return day.startOfDay();
    const QTime time(t.hour, t.minute, t.second);
    if (icaltime_is_utc(t))
        return QDateTime(day, time, QTimeZone::utc());
    // The TZID written on the property goes before the zone libical attached to the time.
    if (const auto zone = zoneOf(
            tzid ? tzid : (t.zone ? icaltimezone_get_tzid(const_cast<icaltimezone*>(t.zone)) : nullptr)))
        return QDateTime(day, time, *zone);
    return QDateTime(day, time);
}

// An absent property gives nullopt and one without a value an empty string, so a missing title
// stays distinct from an empty one.
std::optional<QString> textOf(icalcomponent* c, icalproperty_kind kind) {
    icalproperty* p = icalcomponent_get_first_property(c, kind);
    if (!p)
        return std::nullopt;
    const char* v = icalproperty_get_value_as_string(p);
    if (!v)
        return QString();
    // The value as written, with the escapes of the format undone.
    icalvalue* value = icalproperty_get_value(p);
    if (value && icalvalue_isa(value) == ICAL_TEXT_VALUE)
        return QString::fromUtf8(icalvalue_get_text(value));
    return QString::fromUtf8(v);
}

// Start and length of an event. The length is apart from the start so that endOf can lay it on any
// repetition; allDay decides whether days or seconds is read.
struct Shape {
    QDateTime start;
    qint64 seconds = 0; // timed length
    qint64 days = 0;    // all-day length
    bool allDay = false;
};

std::optional<Shape> shapeOf(icalcomponent* ev) {
    icalproperty* s = icalcomponent_get_first_property(ev, ICAL_DTSTART_PROPERTY);
    if (!s)
        return std::nullopt;
    const icaltimetype st = icalproperty_get_dtstart(s);
    Shape shape;
    shape.allDay = icaltime_is_date(st);
    shape.start = toQt(st, tzidOf(s));
    if (!shape.start.isValid())
        return std::nullopt;
    if (icalproperty* e = icalcomponent_get_first_property(ev, ICAL_DTEND_PROPERTY)) {
        const QDateTime end = toQt(icalproperty_get_dtend(e), tzidOf(e));
        // An end that cannot be read falls through to DURATION.
        if (end.isValid()) {
            // The end day is exclusive: 10 March to 12 March gives 2 days, and an end equal to the
            // start still gives 1. A timed end before its start is cut to length 0.
            if (shape.allDay)
                shape.days = std::max<qint64>(1, shape.start.date().daysTo(end.date()));
            else
                shape.seconds = std::max<qint64>(0, shape.start.secsTo(end));
            return shape;
        }
    }
    if (icalproperty* d = icalcomponent_get_first_property(ev, ICAL_DURATION_PROPERTY)) {
        const int secs = icaldurationtype_as_int(icalproperty_get_duration(d));
        if (shape.allDay)
            shape.days = std::max(1, secs / 86400);
        else
            shape.seconds = std::max(0, secs);
        return shape;
    }
    // With neither end nor duration, an all-day event lasts one day and a timed one 0 seconds,
    // since days is not read for it.
    shape.days = 1;
    return shape;
}

// All-day ends are counted in calendar days, so they stay on local midnight across a clock change,
// where adding 86400 seconds per day would miss it.
QDateTime endOf(const Shape& shape, const QDateTime& start) {
    return shape.allDay ? start.date().addDays(shape.days).startOfDay() : start.addSecs(shape.seconds);
}

// Both ranges are half-open: for 10:00 to 11:00, an event from 9:00 to 10:00 is out and one from
// 10:59 to 12:00 is in.
bool meets(const QDateTime& s, const QDateTime& e, const QDateTime& start, const QDateTime& end) {
    return s < end && e > start;
}

CalendarEvent eventOf(icalcomponent* ev, const QString& itemId, const QString& calendar, const QDateTime& s,
                      const QDateTime& e, bool allDay) {
    CalendarEvent out;
    out.itemId = itemId;
    out.uid = textOf(ev, ICAL_UID_PROPERTY).value_or(QString());
    out.title = textOf(ev, ICAL_SUMMARY_PROPERTY);
    out.location = textOf(ev, ICAL_LOCATION_PROPERTY);
    out.start = s;
    out.end = e;
    out.allDay = allDay;
    out.calendar = calendar;
    return out;
}

// The occurrences of one series (its master and the occurrences it moved) inside the range.
void expand(icalcomponent* master, const std::vector<icalcomponent*>& moved, const QString& itemId,
            const QString& calendar, const QDateTime& start, const QDateTime& end,
            std::vector<CalendarEvent>& out) {
    // Starts the master must not produce, from the moved occurrences and the EXDATEs. Epoch
    // seconds match whatever zone a time was written in. The set has to be full before take runs.
    QSet<qint64> skipped;
    for (icalcomponent* m : moved) {
        icalproperty* rid = icalcomponent_get_first_property(m, ICAL_RECURRENCEID_PROPERTY);
        // rid is not null here: readCalendarText puts a component among the moved ones only when
        // it has a RECURRENCE-ID.
        const QDateTime at = toQt(icalproperty_get_recurrenceid(rid), tzidOf(rid));
        if (at.isValid())
            skipped.insert(at.toSecsSinceEpoch());
        // A moved occurrence is listed at its new time, while its old slot stays skipped even if
        // the new time is out of range: moved from 10 to 12 March, it shows on the 12th and the
        // master leaves the 10th out.
        if (const auto shape = shapeOf(m)) {
            const QDateTime e = endOf(*shape, shape->start);
            if (meets(shape->start, e, start, end))
                out.push_back(eventOf(m, itemId, calendar, shape->start, e, shape->allDay));
        }
    }
    // Moved occurrences may come without their master; those already listed then stand alone.
    if (!master)
        return;
    const auto shape = shapeOf(master);
    if (!shape)
        return;
    for (icalproperty* p = icalcomponent_get_first_property(master, ICAL_EXDATE_PROPERTY); p;
         p = icalcomponent_get_next_property(master, ICAL_EXDATE_PROPERTY)) {
        const QDateTime at = toQt(icalproperty_get_exdate(p), tzidOf(p));
        if (at.isValid())
            skipped.insert(at.toSecsSinceEpoch());
    }
    int produced = 0;
    // The one gate for the master's repetitions: exclusions, range and cap are checked here. The
    // cap counts what is listed, so repetitions before the range do not use it up.
    auto take = [&](const QDateTime& s) {
        if (!s.isValid() || skipped.contains(s.toSecsSinceEpoch()))
            return;
        const QDateTime e = endOf(*shape, s);
        if (meets(s, e, start, end) && produced < FolderCalendarStore::maxOccurrences) {
            out.push_back(eventOf(master, itemId, calendar, s, e, shape->allDay));
            ++produced;
        }
    };
    icalproperty* rrule = icalcomponent_get_first_property(master, ICAL_RRULE_PROPERTY);
    icalproperty* dtstart = icalcomponent_get_first_property(master, ICAL_DTSTART_PROPERTY);
    if (!rrule) {
        take(shape->start);
    } else {
        const icaltimetype first = icalproperty_get_dtstart(dtstart);
        const char* tzid = tzidOf(dtstart);
        icalrecurrencetype rule = icalproperty_get_rrule(rrule);
        icalrecur_iterator* it = icalrecur_iterator_new(rule, first);
        if (it) {
            // Looks at most this many repetitions, from the first or from somewhat before the range.
            const qint64 reach = shape->allDay ? shape->days * 86400 : shape->seconds;
            // A rule with COUNT must be counted from its first repetition, so only one without
            // COUNT may jump ahead. The jump lands one event length and one day before the range,
            // so that a repetition still running at its start is found: for a 2-day event and a
            // range from 10 March, the iterator starts at 7 March.
            if (rule.count == 0 && start.addSecs(-reach - 86400) > shape->start) {
                const QDateTime from = start.addSecs(-reach - 86400).toTimeZone(shape->start.timeZone());
                // Only the date is replaced, taken in the series' own zone; the time of day stays
                // that of the first repetition.
                icaltimetype at = first;
                at.year = from.date().year();
                at.month = from.date().month();
                at.day = from.date().day();
                icalrecur_iterator_set_start(it, at);
            }
            for (int n = 0; n < 100'000; ++n) {
                const icaltimetype next = icalrecur_iterator_next(it);
                if (icaltime_is_null_time(next))
                    break;
                const QDateTime s = toQt(next, tzid);
                // Repetitions come in ascending order, so the first one at or after the end closes
                // the loop, also for a rule that never ends.
                if (!s.isValid() || s >= end)
                    break;
                take(s);
            }
            icalrecur_iterator_free(it);
        }
    }
    // Extra dates go through take as well, so exclusions, range and cap hold for them. They are
    // appended after the rule's repetitions: the result is not sorted by time.
    for (icalproperty* p = icalcomponent_get_first_property(master, ICAL_RDATE_PROPERTY); p;
         p = icalcomponent_get_next_property(master, ICAL_RDATE_PROPERTY))
        take(toQt(icalproperty_get_rdate(p).time, tzidOf(p)));
}

} // namespace

std::vector<CalendarEvent> readCalendarText(const QByteArray& text, const QString& itemId,
                                            const QString& calendar, const QDateTime& start,
                                            const QDateTime& end) {
    std::vector<CalendarEvent> out;
    const Component root = parse(text);
    if (!root)
        return out;
    std::vector<icalcomponent*> events;
    // A text may be a bare VEVENT with no VCALENDAR around it; the root is then the event itself.
    if (icalcomponent_isa(root.get()) == ICAL_VEVENT_COMPONENT)
        events.push_back(root.get());
    for (icalcomponent* c = icalcomponent_get_first_component(root.get(), ICAL_VEVENT_COMPONENT); c;
         c = icalcomponent_get_next_component(root.get(), ICAL_VEVENT_COMPONENT))
        events.push_back(c);
    // Series by UID, in the file's order: the master and the occurrences it moved.
    std::vector<QString> order;
    std::map<QString, std::pair<icalcomponent*, std::vector<icalcomponent*>>> series;
    for (icalcomponent* ev : events) {
        const QString uid = textOf(ev, ICAL_UID_PROPERTY).value_or(QString());
        // Asked before series[uid], which inserts the key.
        if (!series.contains(uid))
            order.push_back(uid);
        auto& s = series[uid];
        // Of two masters with one UID, the first in the file stays.
        if (icalcomponent_get_first_property(ev, ICAL_RECURRENCEID_PROPERTY))
            s.second.push_back(ev);
        else if (!s.first)
            s.first = ev;
    }
    for (const QString& uid : order) {
        // A file with one series keeps the plain id, such as "corvella/abc"; with several, the UID
        // is added, as in "corvella/abc#uid", to tell them apart. All occurrences of a series
        // share its id.
        const QString id = order.size() > 1 ? itemId + u'#' + uid : itemId;
        const auto& s = series[uid];
        expand(s.first, s.second, id, calendar, start, end, out);
    }
    return out;
}

QByteArray writeCalendarText(const NewCalendarEvent& event, const QString& uid, const QDateTime& stamp) {
    icaltimezone* utc = icaltimezone_get_utc_timezone();
    icalcomponent* cal = icalcomponent_new(ICAL_VCALENDAR_COMPONENT);
    icalcomponent_add_property(cal, icalproperty_new_version("2.0"));
    icalcomponent_add_property(cal, icalproperty_new_prodid("-//Corvella//Agenda//PT"));
    icalcomponent* ev = icalcomponent_new(ICAL_VEVENT_COMPONENT);
    icalcomponent_add_property(ev, icalproperty_new_uid(uid.toUtf8().constData()));
    icalcomponent_add_property(
        ev, icalproperty_new_dtstamp(icaltime_from_timet_with_zone(stamp.toSecsSinceEpoch(), 0, utc)));
    icalcomponent_add_property(ev, icalproperty_new_summary(event.title.toUtf8().constData()));
    auto day = [](const QDate& d) {
        // Starts from a null date, not a null time, so that the value is written as a day without
        // a clock time.
        icaltimetype t = icaltime_null_date();
        t.year = d.year();
        t.month = d.month();
        t.day = d.day();
        return t;
    };
    if (event.allDay) {
        const QDate first = event.start.toLocalTime().date();
        // DTEND is exclusive, so it is at least the next day: start and end both on 10 March are
        // written as 10 and 11 March, which shapeOf reads back as 1 day.
        const QDate last = std::max(first.addDays(1), event.end.toLocalTime().date());
        icalcomponent_add_property(ev, icalproperty_new_dtstart(day(first)));
        icalcomponent_add_property(ev, icalproperty_new_dtend(day(last)));
    } else {
        // Timed events are written in UTC, so the text needs no time zone definition.
        icalcomponent_add_property(ev, icalproperty_new_dtstart(icaltime_from_timet_with_zone(
                                           event.start.toSecsSinceEpoch(), 0, utc)));
        icalcomponent_add_property(
            ev, icalproperty_new_dtend(icaltime_from_timet_with_zone(event.end.toSecsSinceEpoch(), 0, utc)));
    }
    if (event.location)
        icalcomponent_add_property(ev, icalproperty_new_location(event.location->toUtf8().constData()));
    if (event.url)
        icalcomponent_add_property(ev, icalproperty_new_url(event.url->toUtf8().constData()));
    if (!event.notes.isEmpty())
        icalcomponent_add_property(ev, icalproperty_new_description(event.notes.toUtf8().constData()));
    // The calendar now owns the event, as the event owns its properties; freeing cal below frees
    // them all.
    icalcomponent_add_component(cal, ev);
    // The _r variant returns memory that belongs to the caller, hence the free after the copy.
    char* text = icalcomponent_as_ical_string_r(cal);
    QByteArray out(text);
    free(text);
    icalcomponent_free(cal);
    return out;
}

// What the cache keeps of a file: its text, not the component tree, which readCalendarText builds
// anew for the range asked. readable stays false for a file too large, not openable or not
// parseable, which is then not tried again until its size or time changes.
struct FolderCalendarStore::Parsed {
    qint64 size = -1;
    QDateTime modified;
    QByteArray text;
    bool readable = false;
};

FolderCalendarStore::FolderCalendarStore(QString root, UserDefaults* defaults, QObject* parent)
    : CalendarStore(parent), root_(std::move(root)), defaults_(defaults),
      watcher_(new QFileSystemWatcher(this)) {
    connect(watcher_, &QFileSystemWatcher::directoryChanged, this, [this] {
        // A calendar folder may just have appeared, so the watch list is brought up to date before
        // anyone is told.
        watch();
        Q_EMIT changed();
    });
    connect(watcher_, &QFileSystemWatcher::fileChanged, this, [this] { Q_EMIT changed(); });
    watch();
}

FolderCalendarStore::~FolderCalendarStore() = default;

// Adds only folders not watched yet, so it may be called again at any time. The root is watched
// too, to notice new calendar folders; while it does not exist it is left out.
void FolderCalendarStore::watch() {
    QStringList paths{root_};
    for (const QFileInfo& dir : QDir(root_).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot))
        paths << dir.absoluteFilePath();
    QStringList missing;
    for (const QString& p : paths)
        if (QFileInfo::exists(p) && !watcher_->directories().contains(p))
            missing << p;
    if (!missing.isEmpty())
        watcher_->addPaths(missing);
}

CalendarStore::Access FolderCalendarStore::access() const {
    const QString value = defaults_ ? defaults_->value(accessKey).toString() : QString();
    if (value == u"full")
        return Access::full;
    if (value == u"writeOnly")
        return Access::writeOnly;
    // Also the answer for an unknown value or without a defaults store; events() then lists
    // nothing and save() refuses.
    return Access::notDetermined;
}

bool FolderCalendarStore::prepareOwnFolder() {
    const QString folder = root_ + u'/' + ownFolder;
    if (!QDir().mkpath(folder))
        return false;
    QSaveFile name(folder + QStringLiteral("/displayname"));
    // An existing name file is left as it is, so a calendar name changed by the user survives.
    if (QFileInfo::exists(name.fileName()))
        return QFileInfo(folder).isWritable();
    if (!name.open(QIODevice::WriteOnly))
        return false;
    name.write("Corvella\n");
    const bool ok = name.commit();
    watch();
    return ok;
}

bool FolderCalendarStore::requestFull() {
    // The folder comes first: if it cannot be prepared, the stored access stays as it was.
    if (!prepareOwnFolder())
        return false;
    if (defaults_)
        defaults_->setValue(accessKey, QStringLiteral("full"));
    Q_EMIT changed();
    return true;
}

bool FolderCalendarStore::requestWriteOnly() {
    if (!prepareOwnFolder())
        return false;
    // Full access already given is not lowered to writeOnly. No changed() is needed, as what
    // events() returns stays the same.
    if (access() == Access::notDetermined && defaults_)
        defaults_->setValue(accessKey, QStringLiteral("writeOnly"));
    return true;
}

// The reference holds while the entry stays in cache_: a later call for a changed file replaces
// it, and events() erases entries of files that are gone.
const FolderCalendarStore::Parsed& FolderCalendarStore::parsed(const QString& path) {
    const QFileInfo info(path);
    auto& entry = cache_[path];
    if (entry && entry->size == info.size() && entry->modified == info.lastModified())
        return *entry;
    entry = std::make_shared<Parsed>();
    // Size and time are taken before the text is read, so a file that changes in between no longer
    // matches and is read again next time.
    entry->size = info.size();
    entry->modified = info.lastModified();
    QFile file(path);
    // A calendar file is small; a very large one is left out rather than read whole.
    if (info.size() <= 16 * 1024 * 1024 && file.open(QIODevice::ReadOnly)) {
        entry->text = file.readAll();
        entry->readable = Component(parse(entry->text)) != nullptr;
    }
    return *entry;
}

std::vector<CalendarEvent> FolderCalendarStore::events(const QDateTime& start, const QDateTime& end) {
    std::vector<CalendarEvent> out;
    if (access() != Access::full)
        return out;
    QSet<QString> seen;
    for (const QFileInfo& dir : QDir(root_).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        QString title = dir.fileName();
        QFile name(dir.absoluteFilePath() + QStringLiteral("/displayname"));
        if (name.open(QIODevice::ReadOnly)) {
            const QString text = QString::fromUtf8(name.read(4096)).trimmed();
            if (!text.isEmpty())
                title = text;
        }
        for (const QFileInfo& file :
             QDir(dir.absoluteFilePath()).entryInfoList({QStringLiteral("*.ics")}, QDir::Files, QDir::Name)) {
            const QString path = file.absoluteFilePath();
            // Noted before the readable test, so that an unreadable file keeps its cache entry
            // too.
            seen.insert(path);
            const Parsed& p = parsed(path);
            if (!p.readable)
                continue;
            // Made from the folder's name, not the displayed title, so a new title leaves the ids
            // alone. It has the form save() returns.
            const QString itemId = dir.fileName() + u'/' + file.completeBaseName();
            for (CalendarEvent& e : readCalendarText(p.text, itemId, title, start, end))
                out.push_back(std::move(e));
        }
    }
    // Files gone are forgotten.
    for (auto it = cache_.begin(); it != cache_.end();)
        it = seen.contains(it.key()) ? std::next(it) : cache_.erase(it);
    return out;
}

std::optional<QString> FolderCalendarStore::save(const NewCalendarEvent& event) {
    // Write-only access is enough here. The folder is prepared again because it may have been
    // removed since access was given.
    if (access() == Access::notDetermined || !prepareOwnFolder())
        return std::nullopt;
    const QString name = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QByteArray text = writeCalendarText(event, QUuid::createUuid().toString(QUuid::WithoutBraces),
                                              QDateTime::currentDateTimeUtc());
    const QString folder = root_ + u'/' + ownFolder;
    // Written under a name the reader skips, then renamed into place.
    const QString temporary = folder + QStringLiteral("/.") + name + QStringLiteral(".tmp");
    QFile out(temporary);
    // The flush brings write errors, such as a full disk, to light before the file gets its final
    // name.
    if (!out.open(QIODevice::WriteOnly) || out.write(text) != text.size() || !out.flush()) {
        out.remove();
        return std::nullopt;
    }
    out.close();
    // Both names are in one folder, so the rename shows readers the complete file or none; it does
    // not replace an existing one.
    if (!QFile::rename(temporary, folder + u'/' + name + QStringLiteral(".ics"))) {
        QFile::remove(temporary);
        return std::nullopt;
    }
    Q_EMIT changed();
    return ownFolder + u'/' + name;
}

} // namespace corvella::app
