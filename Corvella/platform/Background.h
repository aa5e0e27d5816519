#pragma once

#include "platform/WorkPool.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <memory>
#include <utility>

namespace corvella::app {

// Runs `work` on the program's work pool (platform/WorkPool.h, never Qt's shared one) and hands its
// result to `done` on the main thread, unless `owner` is gone by then. Call it on the main thread: the guard
// on `owner` is made here and the worker only carries it back (a guard made on the worker could race the
// owner's destruction).
template <class Work, class Done>
void inBackground(QObject* owner, Work work, Done done) {
    QPointer<QObject> guard(owner);
    workPool().start([guard, work = std::move(work), done = std::move(done)] {
        auto result = std::make_shared<decltype(work())>(work());
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [guard, result, done] {
                if (guard)
                    done(std::move(*result));
            },
            Qt::QueuedConnection);
    });
}

} // namespace corvella::app
