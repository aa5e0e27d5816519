/*
 * Asserts in debug builds that a blocking question is asked off the main thread; without an
 * application object the check passes.
 */
#include "platform/TextModel.h"

#include <QCoreApplication>
#include <QThread>

namespace corvella::app::textmodel {

void assertOffMainThread(const char* backend, const char* what) {
#ifndef QT_NO_DEBUG
    auto* app = QCoreApplication::instance();
    Q_ASSERT_X(!app || QThread::currentThread() != app->thread(), backend, what);
#else
    Q_UNUSED(backend)
    Q_UNUSED(what)
#endif
}

} // namespace corvella::app::textmodel
