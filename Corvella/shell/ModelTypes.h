#pragma once

#include "model/AppModel.h"
#include "model/compose/RecipientTokens.h"
#include "model/compose/StagedAttachments.h"
#include "model/mail/ConversationListModel.h"
#include "model/metrics/UsageMetrics.h"

#include <QtQml/qqml.h>

class QQmlEngine;
class QJSEngine;

// The model's types as QML sees them in the module "Corvella". The model library stays on QtCore:
// these wrappers name its classes (QML_FOREIGN), and the module's type registration reads the
// model library's metatypes (qt_extract_metatypes in CMakeLists.txt).
namespace corvella::app {

class AppModelType {
    Q_GADGET
    QML_FOREIGN(corvella::app::AppModel)
    QML_NAMED_ELEMENT(AppModel)
    QML_SINGLETON
public:
    // The instance QML's `AppModel` singleton answers; set by the application (or a test) before
    // a QML engine first reads it.
    static void setInstance(AppModel* model);
    static AppModel* instance();
    static AppModel* create(QQmlEngine*, QJSEngine*);
};

class ConversationListModelType {
    Q_GADGET
    QML_FOREIGN(corvella::app::ConversationListModel)
    QML_NAMED_ELEMENT(ConversationListModel)
    QML_UNCREATABLE("the application model owns the conversation list")
};

class RecipientTokenFieldType {
    Q_GADGET
    QML_FOREIGN(corvella::app::RecipientTokenField)
    QML_NAMED_ELEMENT(RecipientTokenField)
};

class StagedAttachmentsType {
    Q_GADGET
    QML_FOREIGN(corvella::app::StagedAttachments)
    QML_NAMED_ELEMENT(StagedAttachments)
    QML_UNCREATABLE("each composer owns its staged files")
};

class UsageMetricsType {
    Q_GADGET
    QML_FOREIGN(corvella::app::UsageMetrics)
    QML_NAMED_ELEMENT(UsageMetrics)
    QML_UNCREATABLE("the app model owns the metrics")
};

class SenderPhotosType {
    Q_GADGET
    QML_FOREIGN(corvella::app::SenderPhotos)
    QML_NAMED_ELEMENT(SenderPhotos)
    QML_UNCREATABLE("the app model owns the sender photos")
};

class AccountPhotosType {
    Q_GADGET
    QML_FOREIGN(corvella::app::AccountPhotos)
    QML_NAMED_ELEMENT(AccountPhotos)
    QML_UNCREATABLE("the app model owns the account photos")
};

} // namespace corvella::app
