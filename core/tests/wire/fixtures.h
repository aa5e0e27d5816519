#pragma once
// Fixture values that the examples of tests/wire/ were written from, for tests that need them beyond
// the writer comparison.

#include "domain/invite.h"

namespace corvella::wire::examples {

domain::invite::Invite invite_meeting();
domain::invite::Invite invite_all_day();
domain::invite::Invite invite_bare();

} // namespace corvella::wire::examples
