#pragma once

#include "model/compose/ComposeLater.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqml.h>
#include <functional>

// The clock and bell of a composer (send later, remind if nobody answers) and their chips, over the
// composer's one `ComposeLater`: both composers show the same menus (ComposeLaterMenus.qml) and chips
// (ComposeLaterChips.qml) and bind them here. Texts that name a day are worked out against the
// composer's clock when they are read.
namespace corvella::app {

class ComposeLaterControls : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("each composer makes its own")
    // Symbols and chip texts (empty: no chip).
    Q_PROPERTY(QString sendSymbol READ sendSymbol NOTIFY textsChanged)
    Q_PROPERTY(QString remindSymbol READ remindSymbol NOTIFY textsChanged)
    Q_PROPERTY(QString sendChip READ sendChip NOTIFY textsChanged)
    Q_PROPERTY(QString remindChip READ remindChip NOTIFY textsChanged)

public:
    using Clock = std::function<QDateTime()>;
    explicit ComposeLaterControls(Clock now, QObject* parent = nullptr);

    const ComposeLater& value() const { return later_; }
    // A real change is announced by `changed` (and `textsChanged`); the same value says nothing.
    void setValue(const ComposeLater& later);
    // Sets without a word, for an owner that announces its whole change itself.
    void assign(const ComposeLater& later) { later_ = later; }

    QString sendSymbol() const { return later_.sendSymbol(); }
    QString remindSymbol() const { return later_.remindSymbol(now()); }
    QString sendChip() const { return later_.sendChipText(now()).value_or(QString()); }
    QString remindChip() const { return later_.remindChipText(now()).value_or(QString()); }

    // The menus' presets, as {title, date} maps, built when a menu opens.
    Q_INVOKABLE QVariantList sendPresets() const;
    Q_INVOKABLE QVariantList remindPresets() const;
    Q_INVOKABLE void chooseSendAt(const QDateTime& date);
    Q_INVOKABLE void sendNow();
    Q_INVOKABLE void chooseReminderPreset(const QDateTime& date);
    // A reminder at a moment picked in the date sheet.
    Q_INVOKABLE void chooseRemindAt(const QDateTime& date);
    Q_INVOKABLE void clearReminder();

signals:
    // The value changed.
    void changed();
    // What the chips and symbols show may read differently: the value changed, or the owner says
    // time went on.
    void textsChanged();

private:
    QDateTime now() const { return now_ ? now_() : QDateTime::currentDateTime(); }
    template <typename Edit> void edit(Edit&& change);

    Clock now_;
    ComposeLater later_;
};

} // namespace corvella::app
