#pragma once

#include <functional>
#include <string>
#include <string_view>

// The program's log: a line a user or a support reply can read to see why something failed when
// the code shown on screen cannot say it (a server's own reason, a missing facility). It goes to
// standard error, which the desktop session keeps in its journal. Never for message contents,
// addresses or secrets.
namespace corvella::log {

using Sink = std::function<void(std::string_view line)>;

// Writes one line; control characters become spaces, so a server's text cannot forge lines.
// Any thread may call it.
void write(std::string_view line);

// Replaces where lines go (tests record them); an empty sink restores standard error. Answers the
// sink it replaced.
Sink set_sink(Sink sink);

} // namespace corvella::log
