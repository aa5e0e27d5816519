#pragma once

#include "model/session/Records.h"
// Conversations reaching up into the model that owns them.
#include "model/Model.h"
