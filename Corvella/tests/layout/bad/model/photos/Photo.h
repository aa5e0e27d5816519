#pragma once

#include "model/session/Records.h"
