#include "platform/Dialogs.h"

#include <QGuiApplication>

namespace corvella::app {

namespace {
int dialogsUp = 0;
}

DialogUp::DialogUp() {
    ++dialogsUp;
}

DialogUp::~DialogUp() {
    --dialogsUp;
}

bool dialogUp() {
    // A desktop's own file dialog is no window of ours; Qt's widget dialogs are modal windows.
    return dialogsUp > 0 ||
           (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) && QGuiApplication::modalWindow());
}

} // namespace corvella::app
