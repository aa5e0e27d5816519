#pragma once

#include "model/session/MailRecords.h"

#include <QString>
#include <optional>

// The version line and the short diagnostics a user pastes into a support request: versions, the
// system, counts and states only, never an address, a subject, a text or a secret.
namespace corvella::app {

class TaskStore;

// What the diagnostics count: the snapshot's accounts, sync states and stored mail, the inbox's
// conversations and the tasks. The application model is one.
class DiagnosticsSource {
public:
    virtual const std::optional<Snapshot>& snapshotValue() const = 0;
    virtual int conversationCount() const = 0;
    virtual TaskStore& tasks() = 0;

protected:
    ~DiagnosticsSource() = default;
};

// "0.1.0 (1)", a missing part as "?", and " · local <source>" for a local build.
QString appVersionText(const QString& shortVersion, const QString& build,
                       const std::optional<QString>& localSource = std::nullopt);

// Six lines joined by line feeds, none after the last.
QString diagnosticsText(DiagnosticsSource& model, const QString& versionText);

// The support contact: "mailto:" the deliverable's support address with the subject "Suporte
// Corvella"; empty when no address is set. The settings and the help menu both open it.
QString supportContactAddress();
// The deliverable's help centre page; empty when not set.
QString helpCenterAddress();
// Whether a help link (the help centre or the support contact) can be offered: it is set and reads
// as an address with a scheme. The help menu and the settings' support tab both ask this one rule,
// so a link is never disabled in one and live in the other.
bool helpLinkAvailable(const QString& address);

} // namespace corvella::app
