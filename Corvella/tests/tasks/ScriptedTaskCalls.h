#pragma once

#include "bindings/scripted/ScriptedEngine.h"
#include "model/session/TaskRecords.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <string>
#include <vector>

// What the task tests script into the scripted engine and read back from it: a task list as the
// engine answers it, the commands that reached it, and the arguments of the last of one name.
namespace corvella::app::test {

inline std::string listText(const std::vector<MailTask>& tasks) {
    QJsonArray a;
    for (const auto& t : tasks)
        a.append(toJson(t));
    return QJsonDocument(a).toJson(QJsonDocument::Compact).toStdString();
}

inline std::vector<std::string> commands() {
    std::vector<std::string> out;
    for (const auto& c : corvella::scripted::calls())
        out.push_back(c.command);
    return out;
}

inline QJsonObject argsOf(const std::string& command) {
    QJsonObject last;
    for (const auto& c : corvella::scripted::calls())
        if (c.command == command)
            last = QJsonDocument::fromJson(QByteArray::fromStdString(c.args)).object();
    return last;
}

} // namespace corvella::app::test
