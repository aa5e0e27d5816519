#include "platform/WorkPool.h"

#include <QThread>
#include <algorithm>

namespace corvella::app {

namespace {

QThreadPool* made(const char* name, int threads) {
    // Never destroyed: a question to the model may still be running when the process exits, and
    // a pool's destructor would wait for it.
    auto* pool = new QThreadPool();
    pool->setObjectName(QString::fromLatin1(name));
    pool->setMaxThreadCount(threads);
    return pool;
}

} // namespace

QThreadPool& workPool() {
    static QThreadPool* pool = made("com.corvella.work", std::max(2, QThread::idealThreadCount()));
    return *pool;
}

QThreadPool& modelPool() {
    static QThreadPool* pool = made("com.corvella.model", 4);
    return *pool;
}

} // namespace corvella::app
