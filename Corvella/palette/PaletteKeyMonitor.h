#pragma once

#include "palette/PaletteModel.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

// While the palette is on screen, every key press of the application passes here first: Up, Down,
// Return, keypad Enter and Escape (with any modifiers, auto-repeat included) go to the palette and
// are consumed when it handled them, so that keyboard focus stays in the search field; every other
// key goes on unchanged. A key pressed in another window of the application counts too.
namespace corvella::app {

class PaletteKeyMonitor : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(PaletteModel* palette READ palette WRITE setPalette NOTIFY changed)
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY changed)
public:
    explicit PaletteKeyMonitor(QObject* parent = nullptr);
    ~PaletteKeyMonitor() override;

    PaletteModel* palette() const { return palette_; }
    void setPalette(PaletteModel* palette);
    bool active() const { return active_; }
    // The filter is on the application object only while active.
    void setActive(bool active);

    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    void changed();

private:
    QPointer<PaletteModel> palette_;
    bool active_ = false;
};

} // namespace corvella::app
