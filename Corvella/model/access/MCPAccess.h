#pragma once

#include <QSet>
#include <QString>
#include <QUuid>

// The user's choices about local MCP access: whether it is on, and which accounts outside assistant
// applications may read. Kept in the user defaults across launches; `generation` changes at every
// save (never stored), so a read that is under way can tell that the choices changed beneath it.
// Main thread only.
namespace corvella::app {

class UserDefaults;

class MCPAccess {
public:
    // Reads "mcp.enabled" (false when missing) and "mcp.accounts" (a list of texts, empty entries
    // dropped; anything else reads as none). Writes nothing.
    explicit MCPAccess(UserDefaults* defaults);

    // A new generation, the new values, then both keys written ("mcp.accounts" sorted). Also when
    // nothing changed.
    void save(bool enabled, const QSet<QString>& accounts);

    bool enabled() const { return enabled_; }
    const QSet<QString>& accounts() const { return accounts_; }
    const QUuid& generation() const { return generation_; }

private:
    bool enabled_ = false;
    QSet<QString> accounts_;
    QUuid generation_;
    UserDefaults* defaults_;
};

} // namespace corvella::app
