#pragma once

#include "platform/Dialogs.h"

#include <QObject>
#include <QtQml/qqml.h>
#include <memory>

namespace corvella::app {

// A file dialog of a view counted as up while it shows (`up: picker.visible`), so that the window
// behind it keeps its keys from the window's shortcuts until it closes.
class DialogInFront : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool up READ up WRITE setUp NOTIFY upChanged)
public:
    using QObject::QObject;
    bool up() const { return bool(up_); }
    void setUp(bool up);

Q_SIGNALS:
    void upChanged();

private:
    std::unique_ptr<DialogUp> up_;
};

} // namespace corvella::app
