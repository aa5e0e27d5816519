/*
 * Carries task records between the engine's JSON and typed structs, and hashes them. Each record
 * has a reader, a qHash and a toJson, and those of MailTask call the ones for its source, repeat,
 * action, runs and events, so each level handles only its own keys. Readers and writers must agree
 * on key names, and the word tables tie enumerations to their JSON texts. OnReply and TaskInput
 * add small rules of their own for the editing side.
 */
#include "model/session/TaskRecords.h"

#include <QJsonArray>

namespace corvella::app {
namespace {

using json::Object;
using json::Value;

// This table and the next serve both directions, wordText for writing and hashing, wordValue and
// the word reader for reading, so a row added here reaches all of them. An enumerator without a
// row would be written as an empty text.
constexpr json::Word<TaskState> stateWords[] = {
    {"open", TaskState::open}, {"done", TaskState::done}, {"canceled", TaskState::canceled}};
constexpr json::Word<Repeat::Frequency> frequencyWords[] = {{"daily", Repeat::Frequency::daily},
                                                            {"weekly", Repeat::Frequency::weekly},
                                                            {"monthly", Repeat::Frequency::monthly},
                                                            {"yearly", Repeat::Frequency::yearly}};
constexpr json::Word<OnReply::Mode> modeWords[] = {{"newMessage", OnReply::Mode::newMessage},
                                                   {"forward", OnReply::Mode::forward}};

// The length is passed along with the pointer, so the text need not end in a zero byte.
template <class E, std::size_t N> QString wordText(const json::Word<E> (&words)[N], E value) {
    for (const auto& w : words)
        if (w.value == value)
            return QString::fromLatin1(w.text.data(), qsizetype(w.text.size()));
    return {};
}

template <class E, std::size_t N>
std::optional<E> wordValue(const json::Word<E> (&words)[N], QStringView text) {
    for (const auto& w : words)
        if (text == QLatin1StringView(w.text.data(), qsizetype(w.text.size())))
            return w.value;
    return std::nullopt;
}

std::vector<qint64> integers(const Value& v) {
    return v.list<qint64>([](const Value& e) { return e.integer(); });
}

// The hash of rule 4: fields in order, lists with their length first, an absent field by a marker of
// its own, enumerations by their text.
class Hasher {
public:
    // The seed is only the starting state; nested records are hashed with seed 0 by addValue and
    // mixed in as one number.
    explicit Hasher(size_t seed) : h_(seed) {}
    Hasher& add(const QString& v) { return mix(::qHash(v, 0)); }
    Hasher& add(qint64 v) { return mix(::qHash(v, 0)); }
    Hasher& add(bool v) { return mix(v ? 0x9e37u : 0x7f4au); }
    // Two markers keep absence apart from content: an absent text mixes 0xa5a5a5a5 alone, a
    // present empty one mixes 0x5a5a5a5a and then the hash of the empty text.
    template <class T> Hasher& add(const std::optional<T>& v) {
        if (!v)
            return mix(0xa5a5a5a5u);
        mix(0x5a5a5a5au);
        return addValue(*v);
    }
    // The length shows where a list ends. Recipients {a} with cc {b} mix 1, a, 1, b, whereas {a,
    // b} with no cc mix 2, a, b, 0; without lengths both would mix a, b.
    template <class T> Hasher& add(const std::vector<T>& v) {
        mix(v.size());
        for (const T& e : v)
            addValue(e);
        return *this;
    }
    size_t result() const { return h_; }

private:
    // Takes the element behind an optional or inside a list. The three plain types go to add; a
    // record goes to the qHash for its type, so hashing a MailTask descends through its action to
    // the action's onReply.
    template <class T> Hasher& addValue(const T& v) {
        if constexpr (std::is_same_v<T, QString> || std::is_same_v<T, qint64> || std::is_same_v<T, bool>)
            return add(v);
        else
            return mix(qHash(v, 0));
    }
    // Shifting the old state into the sum makes the result depend on the order of the calls. From
    // state 0 the shifts add nothing: mixing 1 leaves 0x9e3779b97f4a7c16 where size_t has 64 bits.
    Hasher& mix(size_t v) {
        h_ ^= v + 0x9e3779b97f4a7c15ull + (h_ << 6) + (h_ >> 2);
        return *this;
    }
    size_t h_;
};

QJsonArray textArray(const std::vector<QString>& texts) {
    QJsonArray out;
    for (const QString& t : texts)
        out.append(t);
    return out;
}

// An absent value leaves its key out instead of writing null; a present empty text is still
// written.
void putOptional(QJsonObject& o, const char* key, const std::optional<QString>& v) {
    if (v)
        o.insert(QLatin1String(key), *v);
}
void putOptional(QJsonObject& o, const char* key, const std::optional<qint64>& v) {
    if (v)
        o.insert(QLatin1String(key), *v);
}
template <class R> void putRecord(QJsonObject& o, const char* key, const std::optional<R>& v) {
    if (v)
        o.insert(QLatin1String(key), toJson(*v));
}

} // namespace

QString taskStateText(TaskState state) {
    return wordText(stateWords, state);
}
std::optional<TaskState> taskStateFromText(QStringView text) {
    return wordValue(stateWords, text);
}
QString frequencyText(Repeat::Frequency frequency) {
    return wordText(frequencyWords, frequency);
}
std::optional<Repeat::Frequency> frequencyFromText(QStringView text) {
    return wordValue(frequencyWords, text);
}

OnReply::Condition OnReply::condition() const {
    // PDF is tested first because setCondition sets both flags for it; testing the attachment flag
    // first would report a PDF step as attachment.
    if (onlyWithPdf)
        return Condition::pdf;
    return onlyWithAttachment ? Condition::attachment : Condition::anyReply;
}

// Writes both flags each time, so nothing is left from an earlier choice. As attachment and PDF
// flag, anyReply gives false and false, attachment true and false, pdf true and true; condition
// reads each pair back as the same value.
void OnReply::setCondition(Condition c) {
    onlyWithAttachment = c != Condition::anyReply;
    onlyWithPdf = c == Condition::pdf;
}

// A recipient is needed in either mode. A forward may have no text of its own, a new message may
// not: a body of blanks and line breaks trims to nothing and counts as missing.
bool OnReply::isComplete() const {
    if (to.empty())
        return false;
    return mode == Mode::forward || !body.trimmed().isEmpty();
}

// Built on the first call and shared by later ones through a const reference; a caller who wants
// to edit it must take a copy.
const TaskAction& TaskAction::empty() {
    static const TaskAction value = [] {
        TaskAction a;
        a.locale = QStringLiteral("pt-BR");
        return a;
    }();
    return value;
}

// Filled by position, so the order here must follow TaskInput's members; neighbours such as
// dueDate and dueTime have the same type, and a swap would compile. State, occurrences, runs and
// events are among what is left behind.
TaskInput TaskInput::of(const MailTask& t) {
    return TaskInput{t.id,       t.title,  t.notes,      t.dueDate, t.dueTime, t.timeZone,
                     t.remindAt, t.source, t.recurrence, t.action,  t.actionAt};
}

// Equal records must give equal hashes, so a field belongs in these functions only if equality
// compares it too.
size_t qHash(const TaskSource& v, size_t seed) {
    return Hasher(seed)
        .add(v.accountId)
        .add(v.threadId)
        .add(v.messageId)
        .add(v.title)
        .add(v.excerpt)
        .add(v.at)
        .result();
}
// The frequency goes in as text, so the hash does not hang on the enumerator's position. Weekdays
// are mixed in their stored order: {1, 3} and {3, 1} are different input.
size_t qHash(const Repeat& v, size_t seed) {
    return Hasher(seed)
        .add(frequencyText(v.frequency))
        .add(v.interval)
        .add(v.weekdays)
        .add(v.monthDay)
        .add(v.until)
        .add(v.count)
        .result();
}
size_t qHash(const OnReply& v, size_t seed) {
    return Hasher(seed)
        .add(v.mode == OnReply::Mode::forward ? QStringLiteral("forward") : QStringLiteral("newMessage"))
        .add(v.to)
        .add(v.cc)
        .add(v.subject)
        .add(v.body)
        .add(v.onlyWithAttachment)
        .add(v.onlyWithPdf)
        .add(v.includeAttachments)
        .add(v.autoSend)
        .result();
}
size_t qHash(const TaskAction& v, size_t seed) {
    return Hasher(seed)
        .add(v.accountId)
        .add(v.to)
        .add(v.cc)
        .add(v.subject)
        .add(v.body)
        .add(v.locale)
        .add(v.onReply)
        .result();
}
size_t qHash(const TaskRun& v, size_t seed) {
    return Hasher(seed)
        .add(v.dueDate)
        .add(v.operationId)
        .add(v.state)
        .add(v.detail)
        .add(v.createdAt)
        .add(v.replyState)
        .add(v.replyDetail)
        .add(v.preparedId)
        .add(v.forwardState)
        .result();
}
size_t qHash(const TaskEvent& v, size_t seed) {
    return Hasher(seed).add(v.at).add(v.kind).add(v.detail).result();
}
size_t qHash(const MailTask& v, size_t seed) {
    return Hasher(seed)
        .add(v.id)
        .add(v.title)
        .add(v.notes)
        .add(taskStateText(v.state))
        .add(v.dueDate)
        .add(v.dueTime)
        .add(v.timeZone)
        .add(v.remindAt)
        .add(v.remindedAt)
        .add(v.source)
        .add(v.createdAt)
        .add(v.updatedAt)
        .add(v.completedAt)
        .add(v.recurrence)
        .add(v.occurrences)
        .add(v.action)
        .add(v.actionAt)
        .add(v.preparedId)
        .add(v.runs)
        .add(v.events)
        .result();
}

TaskSource readTaskSource(const Value& value) {
    const Object o = value.object();
    TaskSource s;
    s.accountId = o.optSharedText("accountId");
    s.threadId = o.text("threadId");
    s.messageId = o.optText("messageId");
    s.title = o.text("title");
    s.excerpt = o.text("excerpt");
    s.at = o.optText("at");
    return s;
}

Repeat readRepeat(const Value& value) {
    const Object o = value.object();
    Repeat r;
    r.frequency = o.word("frequency", frequencyWords);
    r.interval = o.integer("interval");
    // Unlike monthDay, until and count, the weekday list goes through required; toJson for its
    // part writes the array even when it is empty.
    r.weekdays = o.required("weekdays", integers);
    r.monthDay = o.optInteger("monthDay");
    r.until = o.optText("until");
    r.count = o.optInteger("count");
    return r;
}

// The recipients, subject and body use the plain readers. The other fields take a default when
// their reader yields none: mode newMessage, an empty cc, includeAttachments true, the remaining
// flags false.
OnReply readOnReply(const Value& value) {
    const Object o = value.object();
    OnReply r;
    r.mode = o.optional("mode", [](const Value& v) {
                  return v.word(modeWords);
              }).value_or(OnReply::Mode::newMessage);
    r.to = o.texts("to");
    r.cc = o.optional("cc", [](const Value& v) { return v.texts(); }).value_or(std::vector<QString>{});
    r.subject = o.text("subject");
    r.body = o.text("body");
    // A stored step without the key acts on any reply; only a new step starts at "with an attachment".
    r.onlyWithAttachment = o.optBoolean("onlyWithAttachment").value_or(false);
    r.onlyWithPdf = o.optBoolean("onlyWithPdf").value_or(false);
    r.includeAttachments = o.optBoolean("includeAttachments").value_or(true);
    r.autoSend = o.optBoolean("autoSend").value_or(false);
    return r;
}

TaskAction readTaskAction(const Value& value) {
    const Object o = value.object();
    TaskAction a;
    a.accountId = o.sharedText("accountId");
    a.to = o.texts("to");
    a.cc = o.texts("cc");
    a.subject = o.text("subject");
    a.body = o.text("body");
    a.locale = o.sharedText("locale");
    a.onReply = o.optional("onReply", readOnReply);
    return a;
}

// The run's state and its reply and forward states stay texts, not enumerations, so a word this
// code does not know passes through to toJson unchanged.
TaskRun readTaskRun(const Value& value) {
    const Object o = value.object();
    TaskRun r;
    // Runs and events repeat a handful of days, states and times across a list of thousands: their
    // texts are shared, one allocation each (see Document::sharedString).
    r.dueDate = o.sharedText("dueDate");
    r.operationId = o.optText("operationId");
    r.state = o.sharedText("state");
    r.detail = o.optSharedText("detail");
    r.createdAt = o.sharedText("createdAt");
    r.replyState = o.optSharedText("replyState");
    r.replyDetail = o.optSharedText("replyDetail");
    r.preparedId = o.optText("preparedId");
    r.forwardState = o.optSharedText("forwardState");
    return r;
}

TaskEvent readTaskEvent(const Value& value) {
    const Object o = value.object();
    TaskEvent e;
    e.at = o.sharedText("at");
    e.kind = o.sharedText("kind");
    e.detail = o.optSharedText("detail");
    return e;
}

MailTask readMailTask(const Value& value) {
    const Object o = value.object();
    MailTask t;
    t.id = o.text("id");
    t.title = o.text("title");
    t.notes = o.text("notes");
    // Unlike the state of a run, the task's own state becomes an enumeration, through the table
    // that taskStateText writes from.
    t.state = o.word("state", stateWords);
    t.dueDate = o.optSharedText("dueDate");
    t.dueTime = o.optSharedText("dueTime");
    t.timeZone = o.sharedText("timeZone");
    t.remindAt = o.optText("remindAt");
    t.remindedAt = o.optText("remindedAt");
    t.source = o.optional("source", readTaskSource);
    t.createdAt = o.sharedText("createdAt");
    t.updatedAt = o.sharedText("updatedAt");
    t.completedAt = o.optSharedText("completedAt");
    // The JSON key is "repeat" although the member is recurrence; readTaskInput and the writers
    // use the same key.
    t.recurrence = o.optional("repeat", readRepeat);
    t.occurrences = o.integer("occurrences");
    t.action = o.optional("action", readTaskAction);
    t.actionAt = o.optText("actionAt");
    t.preparedId = o.optText("preparedId");
    t.runs = o.list<TaskRun>("runs", readTaskRun);
    t.events = o.list<TaskEvent>("events", readTaskEvent);
    return t;
}

// Reads the same fields that TaskInput::of copies, under the keys that toJson for TaskInput
// writes, so a new field has to be added in all three.
TaskInput readTaskInput(const Value& value) {
    const Object o = value.object();
    TaskInput t;
    t.id = o.text("id");
    t.title = o.text("title");
    t.notes = o.text("notes");
    t.dueDate = o.optText("dueDate");
    t.dueTime = o.optText("dueTime");
    t.timeZone = o.text("timeZone");
    t.remindAt = o.optText("remindAt");
    t.source = o.optional("source", readTaskSource);
    t.recurrence = o.optional("repeat", readRepeat);
    t.action = o.optional("action", readTaskAction);
    t.actionAt = o.optText("actionAt");
    return t;
}

// The root is the array itself, not an object with a list inside.
Decoded<std::vector<MailTask>> decodeTaskList(QByteArrayView reply) {
    return json::decodeReply(reply, [](const Value& root) { return root.list<MailTask>(readMailTask); });
}

QJsonObject toJson(const TaskSource& v) {
    QJsonObject o;
    putOptional(o, "accountId", v.accountId);
    o.insert(QLatin1String("threadId"), v.threadId);
    putOptional(o, "messageId", v.messageId);
    o.insert(QLatin1String("title"), v.title);
    o.insert(QLatin1String("excerpt"), v.excerpt);
    putOptional(o, "at", v.at);
    return o;
}

QJsonObject toJson(const Repeat& v) {
    QJsonObject o;
    o.insert(QLatin1String("frequency"), frequencyText(v.frequency));
    o.insert(QLatin1String("interval"), v.interval);
    QJsonArray days;
    for (qint64 d : v.weekdays)
        days.append(d);
    o.insert(QLatin1String("weekdays"), days);
    putOptional(o, "monthDay", v.monthDay);
    putOptional(o, "until", v.until);
    putOptional(o, "count", v.count);
    return o;
}

// Writes each field, also those readOnReply filled by default: a step read without
// includeAttachments goes back with it set to true.
QJsonObject toJson(const OnReply& v) {
    QJsonObject o;
    o.insert(QLatin1String("mode"), wordText(modeWords, v.mode));
    o.insert(QLatin1String("to"), textArray(v.to));
    o.insert(QLatin1String("cc"), textArray(v.cc));
    o.insert(QLatin1String("subject"), v.subject);
    o.insert(QLatin1String("body"), v.body);
    o.insert(QLatin1String("onlyWithAttachment"), v.onlyWithAttachment);
    o.insert(QLatin1String("onlyWithPdf"), v.onlyWithPdf);
    o.insert(QLatin1String("includeAttachments"), v.includeAttachments);
    o.insert(QLatin1String("autoSend"), v.autoSend);
    return o;
}

QJsonObject toJson(const TaskAction& v) {
    QJsonObject o;
    o.insert(QLatin1String("accountId"), v.accountId);
    o.insert(QLatin1String("to"), textArray(v.to));
    o.insert(QLatin1String("cc"), textArray(v.cc));
    o.insert(QLatin1String("subject"), v.subject);
    o.insert(QLatin1String("body"), v.body);
    o.insert(QLatin1String("locale"), v.locale);
    putRecord(o, "onReply", v.onReply);
    return o;
}

QJsonObject toJson(const TaskRun& v) {
    QJsonObject o;
    o.insert(QLatin1String("dueDate"), v.dueDate);
    putOptional(o, "operationId", v.operationId);
    o.insert(QLatin1String("state"), v.state);
    putOptional(o, "detail", v.detail);
    o.insert(QLatin1String("createdAt"), v.createdAt);
    putOptional(o, "replyState", v.replyState);
    putOptional(o, "replyDetail", v.replyDetail);
    putOptional(o, "preparedId", v.preparedId);
    putOptional(o, "forwardState", v.forwardState);
    return o;
}

QJsonObject toJson(const TaskEvent& v) {
    QJsonObject o;
    o.insert(QLatin1String("at"), v.at);
    o.insert(QLatin1String("kind"), v.kind);
    putOptional(o, "detail", v.detail);
    return o;
}

QJsonObject toJson(const MailTask& v) {
    QJsonObject o;
    o.insert(QLatin1String("id"), v.id);
    o.insert(QLatin1String("title"), v.title);
    o.insert(QLatin1String("notes"), v.notes);
    o.insert(QLatin1String("state"), taskStateText(v.state));
    putOptional(o, "dueDate", v.dueDate);
    putOptional(o, "dueTime", v.dueTime);
    o.insert(QLatin1String("timeZone"), v.timeZone);
    putOptional(o, "remindAt", v.remindAt);
    putOptional(o, "remindedAt", v.remindedAt);
    putRecord(o, "source", v.source);
    o.insert(QLatin1String("createdAt"), v.createdAt);
    o.insert(QLatin1String("updatedAt"), v.updatedAt);
    putOptional(o, "completedAt", v.completedAt);
    putRecord(o, "repeat", v.recurrence);
    o.insert(QLatin1String("occurrences"), v.occurrences);
    putRecord(o, "action", v.action);
    putOptional(o, "actionAt", v.actionAt);
    putOptional(o, "preparedId", v.preparedId);
    // Both arrays are written even when empty, as readMailTask takes them with list and not with
    // an optional reader.
    QJsonArray runs, events;
    for (const TaskRun& r : v.runs)
        runs.append(toJson(r));
    for (const TaskEvent& e : v.events)
        events.append(toJson(e));
    o.insert(QLatin1String("runs"), runs);
    o.insert(QLatin1String("events"), events);
    return o;
}

QJsonObject toJson(const TaskInput& v) {
    QJsonObject o;
    o.insert(QLatin1String("id"), v.id);
    o.insert(QLatin1String("title"), v.title);
    o.insert(QLatin1String("notes"), v.notes);
    putOptional(o, "dueDate", v.dueDate);
    putOptional(o, "dueTime", v.dueTime);
    o.insert(QLatin1String("timeZone"), v.timeZone);
    putOptional(o, "remindAt", v.remindAt);
    putRecord(o, "source", v.source);
    putRecord(o, "repeat", v.recurrence);
    putRecord(o, "action", v.action);
    putOptional(o, "actionAt", v.actionAt);
    return o;
}

} // namespace corvella::app

namespace corvella::app {

// Takes the root as the mail itself, without a test for null; a reply that may be null is for
// decodeOptionalPreparedMail.
Decoded<PreparedMail> decodePreparedMail(QByteArrayView reply) {
    return json::decodeReply(reply, [](const json::Value& root) { return readPreparedMail(root); });
}

} // namespace corvella::app
