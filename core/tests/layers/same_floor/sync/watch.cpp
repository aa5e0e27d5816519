#include "sync/watch.h"

#include "accounts/login.h"
#include "outbox/send.h"
