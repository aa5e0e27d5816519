#include "accounts/login.h"
#include "outbox/send.h"
#include "sync/watch.h"
