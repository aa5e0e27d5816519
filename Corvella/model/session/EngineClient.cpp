#include "model/session/EngineClient.h"

#include "model/session/CallTrace.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QPointer>
#include <chrono>
#include <deque>
#include <mutex>

namespace corvella::app {

namespace {

// Lives on the main thread for the life of the process: queued work is posted to it, and it checks
// there (where the context lives) whether the context still exists.
QObject* mainThreadRelay() {
    static QObject* relay = [] {
        auto* object = new QObject();
        object->moveToThread(QCoreApplication::instance()->thread());
        return object;
    }();
    return relay;
}

std::function<void(const CallTrace&)>& traceObserver() {
    static std::function<void(const CallTrace&)> observer;
    return observer;
}

double msBetween(std::chrono::steady_clock::time_point from, std::chrono::steady_clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// Work on the pool that must end in the order it was handed in: one job at a time, each on
// whichever pool thread runs the lane then. What a job posts to the main thread arrives there in
// the lane's order.
class PoolLane {
public:
    void post(std::function<void()> job) {
        {
            std::lock_guard lock(mutex_);
            jobs_.push_back(std::move(job));
            if (running_)
                return;
            running_ = true;
        }
        ffi::postToPool([this] { drain(); });
    }

private:
    void drain() {
        for (;;) {
            std::function<void()> job;
            {
                std::lock_guard lock(mutex_);
                if (jobs_.empty()) {
                    running_ = false;
                    return;
                }
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
            job();
        }
    }

    std::mutex mutex_;
    std::deque<std::function<void()>> jobs_;
    bool running_ = false;
};

// Lives for the process: pool jobs may still hold it while the application exits.
PoolLane& replyLane() {
    static auto* lane = new PoolLane();
    return *lane;
}

using Clock = std::chrono::steady_clock;

// A call's trace, begun as the call is made; none while nobody observes calls.
struct Tracing {
    std::shared_ptr<CallTrace> trace;
    Clock::time_point sent;
};

Tracing beginTrace(const QString& command) {
    Tracing tracing;
    if (traceObserver()) {
        tracing.trace = std::make_shared<CallTrace>();
        tracing.trace->command = command;
        tracing.sent = Clock::now();
    }
    return tracing;
}

CallResult callResult(ffi::Engine::Reply reply) {
    return reply ? CallResult(QByteArray::fromStdString(*reply))
                 : CallResult(std::unexpected(CallError{reply.error()}));
}

// Runs `finish` on the main thread unless the context is gone by then, and reports the trace with
// the wait since `prepared` and the work there.
void finishOnMain(QPointer<QObject> guard, std::function<void()> finish, std::shared_ptr<CallTrace> trace,
                  Clock::time_point prepared) {
    QMetaObject::invokeMethod(
        mainThreadRelay(),
        [guard, finish = std::move(finish), trace, prepared] {
            if (!guard)
                return;
            if (!trace)
                return finish();
            const Clock::time_point begun = Clock::now();
            finish();
            trace->waitMs = msBetween(prepared, begun);
            trace->finishMs += msBetween(begun, Clock::now());
            traceObserver()(*trace);
        },
        Qt::QueuedConnection);
}

} // namespace

void setCallTraceObserver(std::function<void(const CallTrace&)> observer) {
    traceObserver() = std::move(observer);
}

void runOn(QObject* context, std::function<void()> work) {
    QPointer<QObject> guard(context);
    QMetaObject::invokeMethod(
        mainThreadRelay(),
        [guard, work = std::move(work)] {
            if (guard)
                work();
        },
        Qt::QueuedConnection);
}

std::optional<QString> CallError::commandCode() const {
    if (const auto* e = std::get_if<ffi::EngineError>(&failure);
        e && e->kind == ffi::EngineError::Case::Command)
        return QString::fromStdString(e->field);
    return std::nullopt;
}

QString CallError::shortForm() const {
    return QString::fromStdString(ffi::shortForm(failure));
}

QByteArray EngineClient::encodeArguments(const QJsonObject& arguments) {
    return QJsonDocument(arguments).toJson(QJsonDocument::Compact);
}

void EngineClient::call(const QString& command, const QJsonObject& arguments, QObject* context,
                        std::function<void(CallResult)> done) const {
    callRaw(command, arguments, context, [done = std::move(done)](CallResult r) {
        return std::function<void()>([done, r = std::move(r)]() mutable { done(std::move(r)); });
    });
}

void EngineClient::callWithText(const QString& command, const QByteArray& argumentsText, QObject* context,
                                std::function<void(CallResult)> done) const {
    callEncoded(
        command, [argumentsText] { return argumentsText; }, context,
        [done = std::move(done)](CallResult r) {
            return std::function<void()>([done, r = std::move(r)]() mutable { done(std::move(r)); });
        });
}

void EngineClient::callRaw(const QString& command, const QJsonObject& arguments, QObject* context,
                           std::function<std::function<void()>(CallResult)> prepare) const {
    callEncoded(
        command, [arguments] { return encodeArguments(arguments); }, context, std::move(prepare));
}

void EngineClient::callTaken(const QString& command, const QJsonObject& arguments, QObject* context,
                             std::function<Prepare(const CallResult&)> taken) const {
    QPointer<QObject> guard(context);
    const Tracing tracing = beginTrace(command);
    ffi::postToPool([engine = engine_, command = command.toStdString(), arguments, guard,
                     taken = std::move(taken), tracing]() mutable {
        const QByteArray text = encodeArguments(arguments);
        engine->call(command, std::string_view(text.constData(), size_t(text.size())),
                     [guard, taken = std::move(taken), tracing](ffi::Engine::Reply reply) {
                         const auto& trace = tracing.trace;
                         if (trace)
                             trace->roundTripMs = msBetween(tracing.sent, Clock::now());
                         auto result = std::make_shared<CallResult>(callResult(std::move(reply)));
                         QMetaObject::invokeMethod(
                             mainThreadRelay(),
                             [guard, taken, trace, result] {
                                 if (!guard)
                                     return;
                                 const Clock::time_point took = Clock::now();
                                 Prepare prepare = taken(*result);
                                 if (trace)
                                     trace->finishMs = msBetween(took, Clock::now());
                                 replyLane().post([guard, prepare = std::move(prepare), trace, result] {
                                     const Clock::time_point begun = Clock::now();
                                     auto finish = prepare(std::move(*result));
                                     const Clock::time_point prepared = Clock::now();
                                     if (trace)
                                         trace->prepareMs = msBetween(begun, prepared);
                                     finishOnMain(guard, std::move(finish), trace, prepared);
                                 });
                             },
                             Qt::QueuedConnection);
                     });
    });
}

void EngineClient::callEncoded(const QString& command, std::function<QByteArray()> encode, QObject* context,
                               std::function<std::function<void()>(CallResult)> prepare) const {
    QPointer<QObject> guard(context);
    const Tracing tracing = beginTrace(command);
    ffi::postToPool([engine = engine_, command = command.toStdString(), encode = std::move(encode), guard,
                     prepare = std::move(prepare), tracing]() mutable {
        const QByteArray text = encode();
        engine->call(command, std::string_view(text.constData(), size_t(text.size())),
                     [guard, prepare = std::move(prepare), tracing](ffi::Engine::Reply reply) {
                         const auto& trace = tracing.trace;
                         Clock::time_point replied;
                         if (trace)
                             replied = Clock::now();
                         auto finish = prepare(callResult(std::move(reply)));
                         Clock::time_point prepared;
                         if (trace) {
                             prepared = Clock::now();
                             trace->roundTripMs = msBetween(tracing.sent, replied);
                             trace->prepareMs = msBetween(replied, prepared);
                         }
                         finishOnMain(guard, std::move(finish), trace, prepared);
                     });
    });
}

} // namespace corvella::app
