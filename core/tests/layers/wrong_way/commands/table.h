#pragma once
#include "storage/store.h"
