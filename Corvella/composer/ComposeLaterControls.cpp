/*
 * Passes each menu choice to one ComposeLater value and announces the result. The choosing methods
 * go through edit, which changes a copy and gives it to setValue, the one place here that emits
 * signals. Presets are worked out against the clock at each call.
 */
#include "composer/ComposeLaterControls.h"

#include <QVariantMap>

namespace corvella::app {

namespace {

QVariantList presetMaps(const std::vector<LaterChoices::Choice>& list) {
    QVariantList out;
    for (const auto& c : list)
        out.append(QVariantMap{{QStringLiteral("title"), c.title}, {QStringLiteral("date"), c.date}});
    return out;
}

} // namespace

ComposeLaterControls::ComposeLaterControls(Clock now, QObject* parent)
    : QObject(parent), now_(std::move(now)) {}

void ComposeLaterControls::setValue(const ComposeLater& later) {
    if (later == later_)
        return;
    later_ = later;
    Q_EMIT changed();
    Q_EMIT textsChanged();
}

template <typename Edit> void ComposeLaterControls::edit(Edit&& change) {
    // The copy lets setValue compare old and new; a change made directly in later_ would look
    // equal and go unannounced.
    ComposeLater next = later_;
    change(next);
    setValue(next);
}

QVariantList ComposeLaterControls::sendPresets() const {
    return presetMaps(LaterChoices::sendLater(now()));
}

QVariantList ComposeLaterControls::remindPresets() const {
    // Unlike the send presets, these take the current value as well as the clock.
    return presetMaps(reminderPresets(later_, now()));
}

void ComposeLaterControls::chooseSendAt(const QDateTime& date) {
    edit([&](ComposeLater& l) { l.chooseSendAt(date); });
}

void ComposeLaterControls::sendNow() {
    edit([](ComposeLater& l) { l.sendNow(); });
}

void ComposeLaterControls::chooseReminderPreset(const QDateTime& date) {
    edit([&](ComposeLater& l) { l.chooseReminderPreset(date, now()); });
}

void ComposeLaterControls::chooseRemindAt(const QDateTime& date) {
    edit([&](ComposeLater& l) { l.chooseRemindAt(date); });
}

void ComposeLaterControls::clearReminder() {
    edit([](ComposeLater& l) { l.clearReminder(); });
}

} // namespace corvella::app
