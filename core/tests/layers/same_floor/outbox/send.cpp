#include "outbox/send.h"

#include "accounts/login.h"
#include "sync/watch.h"
