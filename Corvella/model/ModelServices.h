#pragma once

#include "model/assistant/AssistantSession.h"
#include "model/mail/Conversation.h"
#include "model/photos/PhotoStores.h"
#include "model/session/MailRecords.h"

#include <QDateTime>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

// Objects the application model owns whose own features come later: each offers the operations the
// model's start-up, snapshot application and rebuild call, with the behaviour visible so far; the
// rest does nothing until its feature is built.
namespace corvella::app {

// No software-update framework here: the "no updater" path.
class Updater {};

} // namespace corvella::app
