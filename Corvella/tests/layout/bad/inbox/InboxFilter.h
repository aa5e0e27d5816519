#pragma once

#include "model/Model.h"
#include "organize/RuleText.h"
