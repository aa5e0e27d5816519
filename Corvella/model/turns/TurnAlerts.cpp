/*
 * Turns sign-in notices and stored preferences into the values the alert panel works with. A
 * notice passes from JSON through decode, which refuses it whole if one field is wrong, to alert,
 * which builds the card and fills in missing names. Preference and action texts are matched
 * exactly; an unknown preference falls back to a default, an unknown action to no value.
 */
#include "model/turns/TurnAlerts.h"

#include "platform/UserDefaults.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace corvella::app {

// Groups exactly six ASCII digits, so 123456 becomes 123 456; 12a456 or a seven-digit code comes
// back unchanged.
QString SignInAlert::displayCode() const {
    if (code.size() != 6)
        return code;
    for (const QChar ch : code)
        if (ch < u'0' || ch > u'9')
            return code;
    return code.left(3) + QLatin1Char(' ') + code.right(3);
}

std::optional<SignInNotice> SignInNotice::decode(const QString& notice) {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(notice.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject o = doc.object();
    SignInNotice n;
    // A missing key yields an undefined value, which is no string, so all four must be present; an
    // empty string passes.
    for (auto [key, field] : {std::pair{"a", &n.a}, {"m", &n.m}, {"t", &n.t}, {"c", &n.c}}) {
        const QJsonValue v = o.value(QLatin1String(key));
        if (!v.isString())
            return std::nullopt;
        *field = v.toString();
    }
    // Missing or null leaves the field unset for alert() to fill, but another type, such as a
    // number, refuses the whole notice.
    for (auto [key, field] : {std::pair{"sender", &n.sender}, {"account", &n.account}}) {
        const QJsonValue v = o.value(QLatin1String(key));
        if (v.isUndefined() || v.isNull())
            continue;
        if (!v.isString())
            return std::nullopt;
        *field = v.toString();
    }
    return n;
}

// With a "x1" and m "9" the id is signin.2:x19, with a "x" and m "19" it is signin.1:x19; without
// the length both would be the same. An empty sender or account counts as missing.
TurnAlert SignInNotice::alert(const QString& notice, const QString& fallbackSender,
                              const QString& fallbackAccount) const {
    TurnAlert card;
    // The length prefix counts UTF-8 bytes so that account and message ids cannot run together.
    card.id = QStringLiteral("signin.") + QString::number(a.toUtf8().size()) + QLatin1Char(':') + a + m;
    card.conversation = a + QLatin1Char(':') + t;
    card.message = m;
    card.sender = sender && !sender->isEmpty() ? *sender : fallbackSender;
    card.body = QStringLiteral("Código de acesso");
    card.signIn = SignInAlert{notice, c, account && !account->isEmpty() ? *account : fallbackAccount};
    return card;
}

QString rawValue(TurnAlertComposeAction action) {
    switch (action) {
    case TurnAlertComposeAction::reply:
        return QStringLiteral("reply");
    case TurnAlertComposeAction::forward:
        return QStringLiteral("forward");
    case TurnAlertComposeAction::newMail:
        return QStringLiteral("newMail");
    }
    return {};
}

// Compares through rawValue, so the texts live in one place; a new action must also join this list
// to be recognised.
std::optional<TurnAlertComposeAction> composeActionFromRaw(const QString& raw) {
    for (auto action :
         {TurnAlertComposeAction::reply, TurnAlertComposeAction::forward, TurnAlertComposeAction::newMail})
        if (rawValue(action) == raw)
            return action;
    return std::nullopt;
}

namespace {

// A value stored under another type counts as missing and is not converted to text.
QString stored(const UserDefaults* defaults, const char* key) {
    if (!defaults)
        return {};
    const QVariant v = defaults->value(QLatin1String(key));
    return v.typeId() == QMetaType::QString ? v.toString() : QString();
}

} // namespace

bool yourTurnIsSystem(const UserDefaults* defaults) {
    return stored(defaults, "yourTurn.presentation") == u"system";
}

bool signInIsSystem(const UserDefaults* defaults) {
    return stored(defaults, "signin.presentation") == u"system";
}

TurnAlertDuration currentTurnAlertDuration(const UserDefaults* defaults) {
    const QString text = stored(defaults, "yourTurn.cardDuration");
    if (text == u"seconds30")
        return TurnAlertDuration::seconds30;
    if (text == u"minute1")
        return TurnAlertDuration::minute1;
    return TurnAlertDuration::manual;
}

// No value means no time limit: scheduleExpiry then starts no wait.
std::optional<double> durationSeconds(TurnAlertDuration duration) {
    switch (duration) {
    case TurnAlertDuration::seconds30:
        return 30;
    case TurnAlertDuration::minute1:
        return 60;
    case TurnAlertDuration::manual:
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace corvella::app
