#pragma once

#include <QString>
#include <optional>

// The cards of the floating alert panel and the user's choices for it: a card is either a turn
// alert ("Sua vez") or a sign-in code the engine found; the notice the engine writes for a code is
// read here. Plain values.
namespace corvella::app {

class UserDefaults;

struct SignInAlert {
    QString notice; // the engine's notice text, handed back unchanged to copy the code
    QString code;
    QString account;
    bool operator==(const SignInAlert&) const = default;

    // Six ASCII digits show as "123 456"; every other code as it is.
    QString displayCode() const;
};

struct TurnAlert {
    QString id;
    QString conversation; // accountId ":" threadId
    QString message;
    QString sender;
    QString body;
    std::optional<SignInAlert> signIn; // present on sign-in code cards only
    bool operator==(const TurnAlert&) const = default;

    bool isSignIn() const { return signIn.has_value(); }
};

// The code notice as the engine writes it. "sender" and "account" may be absent or null.
struct SignInNotice {
    QString a; // account id
    QString m; // message id
    QString t; // thread id
    QString c; // the code
    std::optional<QString> sender;
    std::optional<QString> account;

    // Fails on anything but one JSON object whose four required keys are texts and whose "sender"
    // and "account" are texts, null or absent.
    static std::optional<SignInNotice> decode(const QString& notice);
    // The card of this code; empty sender and account fall back to the given ones.
    TurnAlert alert(const QString& notice, const QString& fallbackSender,
                    const QString& fallbackAccount) const;
};

enum class TurnAlertComposeAction { reply, forward, newMail };
QString rawValue(TurnAlertComposeAction action);
std::optional<TurnAlertComposeAction> composeActionFromRaw(const QString& raw);

enum class TurnAlertPresentation { floating, system };
// True when the user default holds exactly "system"; anything else is the floating panel.
bool yourTurnIsSystem(const UserDefaults* defaults);
bool signInIsSystem(const UserDefaults* defaults);

enum class TurnAlertDuration { manual, seconds30, minute1 };
// "yourTurn.cardDuration" read exactly; anything else is manual.
TurnAlertDuration currentTurnAlertDuration(const UserDefaults* defaults);
// Seconds a turn card stays; none for manual.
std::optional<double> durationSeconds(TurnAlertDuration duration);

} // namespace corvella::app
