#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <utility>
#include <vector>

// What a view model keeps of the model QML hands it (`appModel: AppModel`): the object it was given,
// that object as the model when it is one, and the connections the view model made to follow that
// model. The connections go when another object comes, so a view model handed a second model (or
// none) never hears the first one again, and no view model has to name every object it listened
// to in order to let go of it.
//
//     void TaskDetailModel::setAppModelObject(QObject* object) {
//         if (!model_.take(object, [this](AppModel& model) {
//                 model_.connect(&model.tasks(), &TaskStore::tasksChanged, this, &TaskDetailModel::changed);
//             }))
//             return;
//         Q_EMIT changed();
//     }
//
// It reads like the pointer it holds (`model_->tasks()`, `if (model_)`), and like a QPointer it is
// null once the model is destroyed. It does not turn into a QPointer by itself: a `const
// QPointer<AppModel>&` kept from it would name a temporary; keep a reference to the binding instead.
namespace corvella::app {

template <typename Model> class ModelBinding {
public:
    ModelBinding() = default;
    // One view model's own: a copy would hold connections it cannot answer for.
    ModelBinding(const ModelBinding&) = delete;
    ModelBinding& operator=(const ModelBinding&) = delete;

    // Takes `object`. False, with nothing changed, when it is the object held already. Otherwise the
    // connections made for the old one are dropped, `object` is held (as the model when it is one),
    // `follow` is called with the model when there is one, to make its connections through
    // `connect`, and true comes back.
    template <typename Follow> bool take(QObject* object, Follow&& follow) {
        if (object == object_)
            return false;
        for (const QMetaObject::Connection& c : connections_)
            QObject::disconnect(c);
        connections_.clear();
        object_ = object;
        model_ = qobject_cast<Model*>(object);
        if (model_)
            std::forward<Follow>(follow)(*model_);
        return true;
    }
    bool take(QObject* object) {
        return take(object, [](Model&) {});
    }

    // QObject::connect, kept to be undone when another object is taken.
    template <typename... Args> QMetaObject::Connection connect(Args&&... args) {
        return connections_.emplace_back(QObject::connect(std::forward<Args>(args)...));
    }

    // The object as given, model or not.
    QObject* object() const { return object_; }
    Model* data() const { return model_; }
    operator Model*() const { return model_; }
    Model* operator->() const { return model_; }
    Model& operator*() const { return *model_; }

private:
    QPointer<QObject> object_;
    QPointer<Model> model_;
    std::vector<QMetaObject::Connection> connections_;
};

} // namespace corvella::app
