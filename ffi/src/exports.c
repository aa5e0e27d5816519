/* The shared library's own translation unit: everything it exports comes from the engine
 * archive linked whole into it, limited to the C interface by exports.map. */
#include "corvella/engine.h"
