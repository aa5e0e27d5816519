// The one copy of what CorvellaJsonInstances.h declares, in the debug builds: compiled into the
// engine's lowest floor and into corvella_json_instances.
#include "CorvellaJsonInstances.h"

CORVELLA_JSON_INSTANCES(template)
