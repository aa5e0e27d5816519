#pragma once

// Records reaching up into the conversations built from them.
#include "model/mail/Thread.h"
