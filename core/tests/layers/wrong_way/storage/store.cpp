#include "commands/table.h"
