#pragma once

#include "model/session/Records.h"
// A job reaching across into the job beside it.
#include "model/photos/Photo.h"
