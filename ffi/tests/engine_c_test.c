/* The engine as the application meets it: this program includes only corvella/engine.h, is
 * compiled as C and links only the shared library. It plays the application's side: a
 * callback table, an engine on a temp folder, commands driven through futures. */
#define _GNU_SOURCE
#include "corvella/engine.h"

#include <pthread.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

/* Drives one engine through its C interface from start to free and counts each failed check here,
   so one run can report several failures and the exit code reflects the total. Commands go out as
   futures; poll callbacks and host callbacks come in on engine threads and leave their results in
   mutex-guarded state that the main thread then checks. The steps depend on their order: event and
   free counts add up from one step to the next, and the first engine must stay alive for the busy
   checks. Two command-line modes reuse the same helpers for a second process and for the shipped
   library. */
static int failures;

/* The do-while makes the macro a single statement, usable under an if without braces. A format
   string is required after the condition, and its arguments are evaluated only when the check
   fails. */
#define CHECK(condition, ...)                                                                                \
    do {                                                                                                     \
        if (!(condition)) {                                                                                  \
            fprintf(stderr, "%s:%d: check failed: %s: ", __FILE__, __LINE__, #condition);                    \
            fprintf(stderr, __VA_ARGS__);                                                                    \
            fputc('\n', stderr);                                                                             \
            ++failures;                                                                                      \
        }                                                                                                    \
    } while (0)

/* ---- buffers ---------------------------------------------------------------------------- */

static EngineBuffer text_buffer(const char* text) {
    /* The length leaves out the terminating NUL, so buffers carry bare text and take_text has to
       add the NUL back. The buffer is made by the library because the library also frees it. */
    CallStatus status = {0};
    ForeignBytes bytes = {(int32_t)strlen(text), (const uint8_t*)text};
    EngineBuffer buffer = corvella_ffi_buffer_from_bytes(bytes, &status);
    if (status.code != CORVELLA_CALL_SUCCESS)
        abort();
    return buffer;
}

/* A NUL-terminated copy of the buffer's bytes; frees the buffer. */
static char* take_text(EngineBuffer buffer) {
    char* copy = malloc(buffer.len + 1);
    /* An empty buffer may have a null data pointer, which memcpy must not be given even for zero
       bytes. */
    if (buffer.len)
        memcpy(copy, buffer.data, buffer.len);
    copy[buffer.len] = '\0';
    CallStatus status = {0};
    corvella_ffi_buffer_free(buffer, &status);
    return copy;
}

/* Reads a big-endian number: the bytes 0, 0, 0, 9 give 9. Each shifted byte is widened first,
   since a uint8_t would be promoted to a signed int, which a byte of 128 or more shifted by 24
   overflows. */
static uint32_t be32(const uint8_t* p) {
    return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
}

/* Reads an EngineError buffer: its tag, and its text field (or NULL); frees the buffer. */
static int32_t take_error(EngineBuffer buffer, char** field) {
    /* A buffer too short for the four tag bytes gives -1, which matches no expected tag. */
    int32_t tag = buffer.len >= 4 ? (int32_t)be32(buffer.data) : -1;
    *field = NULL;
    /* Tags from 3 up carry a text: four bytes of length, then the bytes themselves. For
       "mcp_unavailable" the length is 15, so the whole buffer has to be 8 + 15 = 23 bytes. */
    if (tag >= 3 && buffer.len >= 8) {
        uint32_t length = be32(buffer.data + 4);
        /* The sum is done in 64 bits so that a huge length cannot wrap around and match. With any
           other size the field stays NULL and the caller's check on the text fails. */
        if (8 + (uint64_t)length == buffer.len) {
            *field = malloc(length + 1);
            memcpy(*field, buffer.data + 8, length);
            (*field)[length] = '\0';
        }
    }
    CallStatus status = {0};
    corvella_ffi_buffer_free(buffer, &status);
    return tag;
}

/* Linux thread names take at most 15 characters and a NUL, hence 16 bytes; "corvella-core" uses 13
   of them. */
static void thread_name(char name[16]) {
    memset(name, 0, 16);
    pthread_getname_np(pthread_self(), name, 16);
}

/* ---- the application's host ---------------------------------------------------------------- */

static pthread_mutex_t host_mutex = PTHREAD_MUTEX_INITIALIZER;
/* Signals two different changes, a new event and the release of a generation, so each waiter tests
   its own condition again after waking. */
static pthread_cond_t host_changed = PTHREAD_COND_INITIALIZER;
static char last_event[256];
static char event_thread[16];
static int events;
static uint64_t freed_handles[8];
static int freed_count;
/* The gate host_text_generate waits at. Once set it stays open for later generations until the
   test sets it back to 0. */
static int generation_released;
static char generation_thread[16];

static void host_free(uint64_t handle) {
    pthread_mutex_lock(&host_mutex);
    if (freed_count < 8)
        freed_handles[freed_count++] = handle;
    pthread_mutex_unlock(&host_mutex);
}

/* The clone keeps the same number, so freed_handles cannot tell a clone's release from the
   original's. */
static uint64_t host_clone(uint64_t handle) {
    return handle;
}

static void host_emit(uint64_t handle, EngineBuffer event, EngineBuffer payload, void* out,
                      CallStatus* status) {
    (void)handle, (void)out, (void)status;
    /* Both buffers are the callback's to free, and their text is copied out before the lock is
       taken. */
    char *e = take_text(event), *p = take_text(payload);
    pthread_mutex_lock(&host_mutex);
    /* Name and payload are joined by one space, so a check can compare both in a single string. */
    snprintf(last_event, sizeof last_event, "%s %s", e, p);
    thread_name(event_thread);
    ++events;
    pthread_cond_broadcast(&host_changed);
    pthread_mutex_unlock(&host_mutex);
    free(e), free(p);
}

static void answer_true(int8_t* out) {
    *out = 1;
}
static void host_notify(uint64_t h, EngineBuffer a, EngineBuffer b, int8_t* out, CallStatus* s) {
    (void)h, (void)s, free(take_text(a)), free(take_text(b)), answer_true(out);
}
static void host_notify_code(uint64_t h, EngineBuffer a, EngineBuffer b, EngineBuffer c, EngineBuffer d,
                             int8_t* out, CallStatus* s) {
    (void)h, (void)s, free(take_text(a)), free(take_text(b)), free(take_text(c)), free(take_text(d)),
        answer_true(out);
}
/* Fills four slots of the host table, the ones that take one text and answer with a flag. */
static void host_one_text(uint64_t h, EngineBuffer a, int8_t* out, CallStatus* s) {
    (void)h, (void)s, free(take_text(a)), answer_true(out);
}
static void host_focus(uint64_t h, void* out, CallStatus* s) {
    (void)h, (void)out, (void)s;
}
/* The bare text is the whole answer here, without the length prefix that strings have inside a
   TextReply. */
static void host_text_availability(uint64_t h, EngineBuffer* out, CallStatus* s) {
    (void)h, (void)s;
    *out = text_buffer("available");
}

/* Waits until the test releases it, then answers the text "pronto". */
static void host_text_generate(uint64_t h, EngineBuffer instructions, EngineBuffer prompt, EngineBuffer* out,
                               CallStatus* s) {
    (void)h, (void)s, free(take_text(instructions)), free(take_text(prompt));
    pthread_mutex_lock(&host_mutex);
    thread_name(generation_thread);
    /* Waiting gives up host_mutex, so release_generation and host_emit can still take it while a
       generation is held back. */
    while (!generation_released)
        pthread_cond_wait(&host_changed, &host_mutex);
    pthread_mutex_unlock(&host_mutex);
    /* TextReply: availability, then text present, then error absent. */
    static const uint8_t reply[] = {0, 0, 0, 9, 'a', 'v', 'a', 'i', 'l', 'a', 'b', 'l', 'e',
                                    1, 0, 0, 0, 6,   'p', 'r', 'o', 'n', 't', 'o', 0};
    /* The reply is 25 bytes: a length of 9 and "available" (13), the flag 1 with a length of 6 and
       "pronto" (11), and the flag 0 (1). */
    CallStatus status = {0};
    ForeignBytes bytes = {(int32_t)sizeof reply, reply};
    *out = corvella_ffi_buffer_from_bytes(bytes, &status);
}

/* The entries are matched by position alone, so they must follow the order of the table's fields.
   Swapping two with the same signature would still compile. */
static const AppHostCallbackTable host_table = {
    host_free,          host_clone,    host_emit,     host_notify, host_notify_code,
    host_one_text,      host_one_text, host_one_text, host_focus,  host_text_availability,
    host_text_generate, host_one_text};

static uint64_t freed_readers[4];
static int freed_reader_count;

static void reader_free(uint64_t handle) {
    if (freed_reader_count < 4)
        freed_readers[freed_reader_count++] = handle;
}
/* The offset makes a clone recognisable: a clone of reader 7 would be freed as 107. */
static uint64_t reader_clone(uint64_t handle) {
    return handle + 100;
}
static void reader_read(uint64_t h, EngineBuffer request, EngineBuffer* out, CallStatus* s) {
    (void)h, (void)s, (void)out, free(take_text(request));
}

static const McpReaderCallbackTable reader_table = {reader_free, reader_clone, reader_read};

/* ---- calls ------------------------------------------------------------------------------ */

struct poll_waiter {
    pthread_mutex_t mutex;
    pthread_cond_t ready;
    /* The condition the caller waits for; ready alone is not enough, because the callback may run
       before the wait begins. */
    int answered;
    int8_t result;
    char thread[16];
};

/* data carries the address of the caller's waiter on its stack. Signalling before the unlock keeps
   the caller from seeing the answer and leaving that scope while ready is still in use. */
static void on_poll(uint64_t data, int8_t result) {
    struct poll_waiter* waiter = (struct poll_waiter*)(uintptr_t)data;
    pthread_mutex_lock(&waiter->mutex);
    thread_name(waiter->thread);
    waiter->result = result;
    waiter->answered = 1;
    pthread_cond_signal(&waiter->ready);
    pthread_mutex_unlock(&waiter->mutex);
}

/* Starts zeroed, so fields that do not apply to the status stay NULL or 0 and may still be passed
   to free. The caller owns answer and error_field. */
struct call_outcome {
    int8_t code;
    char* answer;          /* status 0 */
    int32_t error_tag;     /* status 1 */
    char* error_field;     /* status 1, tags 3 to 6 */
    char ready_thread[16]; /* the thread that reported READY */
};

/* Calls a command; `before_wait` runs after the first poll, before waiting for its answer. */
static struct call_outcome call(uint64_t engine, const char* command, const char* args,
                                void (*before_wait)(void)) {
    struct call_outcome outcome = {0};
    CallStatus status = {0};
    /* The call gets a handle reference of its own, which is not freed here; the caller's engine
       handle stays good for further calls. */
    uint64_t clone = corvella_ffi_fn_clone_engine(engine, &status);
    uint64_t future = corvella_ffi_fn_method_engine_call(clone, text_buffer(command), text_buffer(args));
    /* One poll brings one callback. A result other than READY only means that polling again is
       worthwhile, so each round uses a fresh waiter. */
    for (int first = 1;; first = 0) {
        struct poll_waiter waiter = {PTHREAD_MUTEX_INITIALIZER, PTHREAD_COND_INITIALIZER, 0, 0, {0}};
        corvella_ffi_future_poll_buffer(future, on_poll, (uint64_t)(uintptr_t)&waiter);
        if (first && before_wait)
            before_wait();
        pthread_mutex_lock(&waiter.mutex);
        while (!waiter.answered)
            pthread_cond_wait(&waiter.ready, &waiter.mutex);
        pthread_mutex_unlock(&waiter.mutex);
        if (waiter.result == CORVELLA_POLL_READY) {
            memcpy(outcome.ready_thread, waiter.thread, 16);
            break;
        }
    }
    CallStatus complete = {0};
    EngineBuffer result = corvella_ffi_future_complete_buffer(future, &complete);
    outcome.code = complete.code;
    /* Just one of the two buffers is read: the result on success, or the status's error buffer on
       a command error. */
    if (complete.code == CORVELLA_CALL_SUCCESS)
        outcome.answer = take_text(result);
    else if (complete.code == CORVELLA_CALL_ERROR)
        outcome.error_tag = take_error(complete.error_buf, &outcome.error_field);
    corvella_ffi_future_free_buffer(future);
    return outcome;
}

static void release_generation(void) {
    pthread_mutex_lock(&host_mutex);
    generation_released = 1;
    pthread_cond_broadcast(&host_changed);
    pthread_mutex_unlock(&host_mutex);
}

/* Cache and downloads become siblings of the data folder: "/tmp/x/data" gives "/tmp/x/data-cache"
   and "/tmp/x/data-downloads". They lie in the same temp root and go with it at the end. */
static uint64_t start(const char* data, uint64_t host, CallStatus* status) {
    char cache[512], downloads[512];
    snprintf(cache, sizeof cache, "%s-cache", data);
    snprintf(downloads, sizeof downloads, "%s-downloads", data);
    return corvella_ffi_fn_constructor_engine_start(text_buffer(data), text_buffer(cache),
                                                    text_buffer(downloads), host, status);
}

/* Run as a second process: exits 0 when the folder is busy. */
static int second_process(const char* data) {
    /* This process was started by exec and shares no memory with the first one, so it has to
       register its own tables. */
    corvella_ffi_fn_init_callback_vtable_apphost(&host_table);
    corvella_ffi_fn_init_callback_vtable_mcpreader(&reader_table);
    CallStatus status = {0};
    uint64_t engine = start(data, 1, &status);
    /* Getting an engine here would mean the first process does not hold the folder, which counts
       as failure. */
    if (engine != 0 || status.code != CORVELLA_CALL_ERROR)
        return 1;
    char* field;
    int32_t tag = take_error(status.error_buf, &field);
    free(field);
    return tag == ENGINE_ERROR_BUSY ? 0 : 1;
}

/* Run against the shipped library: the test variant's probes of the call path are unknown
 * commands there, answered like any other name outside the command table. */
static int shipped_library(void) {
    corvella_ffi_fn_init_callback_vtable_apphost(&host_table);
    corvella_ffi_fn_init_callback_vtable_mcpreader(&reader_table);
    /* mkdtemp writes the chosen name over the X's, so this has to be a writable array and not a
       pointer to a literal. */
    char root[] = "/tmp/corvella-c-XXXXXX";
    if (!mkdtemp(root))
        return 2;
    char data[256];
    snprintf(data, sizeof data, "%s/data", root);
    CallStatus status = {0};
    uint64_t engine = start(data, 1, &status);
    CHECK(status.code == CORVELLA_CALL_SUCCESS && engine != 0, "start: status %d", status.code);
    if (engine == 0)
        return 1;

    static const char* const probes[] = {"engine_probe_echo", "engine_probe_thread", "engine_probe_emit",
                                         "engine_probe_fail", "engine_probe_generate"};
    for (size_t i = 0; i < sizeof probes / sizeof probes[0]; ++i) {
        /* One argument text serves all the probes, with both a prompt and an event in it; the name
           alone has to decide the answer. */
        struct call_outcome outcome = call(engine, probes[i], "{\"prompt\":\"p\",\"event\":\"e\"}", NULL);
        CHECK(outcome.code == CORVELLA_CALL_ERROR && outcome.error_tag == ENGINE_ERROR_UNKNOWN_COMMAND &&
                  outcome.error_field && strcmp(outcome.error_field, probes[i]) == 0,
              "%s: status %d, tag %d", probes[i], outcome.code, outcome.error_tag);
        free(outcome.answer), free(outcome.error_field);
    }
    /* The host callbacks write these fields under host_mutex from engine threads, so the check
       reads them under it too. */
    pthread_mutex_lock(&host_mutex);
    CHECK(events == 0 && generation_thread[0] == '\0', "the host was reached: %d events", events);
    pthread_mutex_unlock(&host_mutex);

    corvella_ffi_fn_free_engine(engine, &status);
    char command[600];
    snprintf(command, sizeof command, "rm -rf '%s'", root);
    if (system(command) != 0)
        ++failures;
    if (failures == 0)
        printf("shipped engine: no probes\n");
    return failures == 0 ? 0 : 1;
}

int main(int argc, char** argv) {
    if (argc == 3 && strcmp(argv[1], "--second") == 0)
        return second_process(argv[2]);
    if (argc == 2 && strcmp(argv[1], "--shipped") == 0)
        return shipped_library();

    CHECK(corvella_ffi_contract_version() == 31, "version %u", corvella_ffi_contract_version());
    /* The tables come before the first start. Without the reader table a bridge start also answers
       "mcp_unavailable", but it would not free the reader, and the check on reader 7 would fail. */
    corvella_ffi_fn_init_callback_vtable_apphost(&host_table);
    corvella_ffi_fn_init_callback_vtable_mcpreader(&reader_table);

    char root[] = "/tmp/corvella-c-XXXXXX";
    if (!mkdtemp(root))
        return 2;
    char data[256];
    /* The parent "new" does not exist yet, so the start also has to create missing folders above
       the data folder. */
    snprintf(data, sizeof data, "%s/new/data", root);

    CallStatus status = {0};
    uint64_t engine = start(data, 1, &status);
    /* The handles this program makes up for its own objects are odd (1, 3, 5 and 7), while the
       engine's must be even, as is the 8 used for an engine-side host below. */
    CHECK(status.code == CORVELLA_CALL_SUCCESS && engine != 0 && engine % 2 == 0, "start: status %d",
          status.code);
    if (engine == 0)
        return 1;

    /* No repair at opening: the notice is absent, the single byte 00. */
    CallStatus notice_status = {0};
    EngineBuffer notice = corvella_ffi_fn_method_engine_startup_notice(
        corvella_ffi_fn_clone_engine(engine, &status), &notice_status);
    CHECK(notice_status.code == 0 && notice.len == 1 && notice.data[0] == 0, "startup notice");
    corvella_ffi_buffer_free(notice, &status);

    /* A command reaches the host, which receives its event on an engine worker. */
    struct call_outcome emitted = call(engine, "engine_probe_emit",
                                       "{\"event\":\"gmail:sync\",\"payload\":{\"b\":1,\"a\":\"x\"}}", NULL);
    CHECK(emitted.code == 0 && strcmp(emitted.answer, "null") == 0, "emit answer");
    pthread_mutex_lock(&host_mutex);
    /* The payload was sent with b before a, but nlohmann::json keeps object keys sorted, so the
       host sees a first and no spaces. */
    CHECK(events == 1 && strcmp(last_event, "gmail:sync {\"a\":\"x\",\"b\":1}") == 0, "event '%s'",
          last_event);
    CHECK(strcmp(event_thread, "corvella-core") == 0, "event thread '%s'", event_thread);
    pthread_mutex_unlock(&host_mutex);
    free(emitted.answer);

    /* The answer arrives on an engine thread while this one waits; the generation itself ran
     * on the blocking pool, whose threads carry the same name. */
    struct call_outcome generated =
        call(engine, "engine_probe_generate", "{\"prompt\":\"p\"}", release_generation);
    CHECK(generated.code == 0 && strcmp(generated.answer, "\"pronto\"") == 0, "generate: %d %s",
          generated.code, generated.answer ? generated.answer : "");
    /* The generation is held back until after the first poll, so the answer cannot be ready when
       that poll is made. A future that is already finished calls back inside the poll, on the
       polling thread, as the cancelled one below does. */
    CHECK(strcmp(generated.ready_thread, "corvella-core") == 0, "answer thread '%s'", generated.ready_thread);
    CHECK(strcmp(generation_thread, "corvella-core") == 0, "generation thread '%s'", generation_thread);
    free(generated.answer);

    /* Errors of a call. */
    struct call_outcome unknown = call(engine, "no_such_command", "", NULL);
    CHECK(unknown.code == 1 && unknown.error_tag == ENGINE_ERROR_UNKNOWN_COMMAND && unknown.error_field &&
              strcmp(unknown.error_field, "no_such_command") == 0,
          "unknown command");
    free(unknown.error_field);
    struct call_outcome bad = call(engine, "engine_probe_echo", "{", NULL);
    /* The argument text is a lone brace, and the parser's message is compared word for word,
       position included. */
    CHECK(bad.code == 1 && bad.error_tag == ENGINE_ERROR_INVALID_ARGUMENTS && bad.error_field &&
              strcmp(bad.error_field, "EOF while parsing an object at line 1 column 1") == 0,
          "invalid arguments");
    free(bad.error_field);
    struct call_outcome failed = call(engine, "engine_probe_fail", "{\"message\":\"boom\"}", NULL);
    CHECK(failed.code == 1 && failed.error_tag == ENGINE_ERROR_COMMAND && failed.error_field &&
              strstr(failed.error_field, "panicked with message \"boom\""),
          "failed command: %s", failed.error_field ? failed.error_field : "");
    free(failed.error_field);
    /* Shows that the engine still serves calls after a command has panicked, and that empty
       argument text counts as an empty object. */
    struct call_outcome after = call(engine, "engine_probe_echo", "", NULL);
    CHECK(after.code == 0 && strcmp(after.answer, "{}") == 0, "call after a failure");
    free(after.answer);

    /* A call abandoned at once still runs its command; its answer is dropped. */
    CallStatus clone_status = {0};
    uint64_t abandoned = corvella_ffi_fn_method_engine_call(
        corvella_ffi_fn_clone_engine(engine, &clone_status), text_buffer("engine_probe_emit"),
        text_buffer("{\"event\":\"abandoned\"}"));
    corvella_ffi_future_free_buffer(abandoned);
    pthread_mutex_lock(&host_mutex);
    struct timespec deadline;
    /* pthread_cond_timedwait takes an absolute time, by default on the realtime clock, so the
       deadline is read from that clock. */
    clock_gettime(CLOCK_REALTIME, &deadline);
    deadline.tv_sec += 10;
    /* Stops at the second event or when the wait times out after ten seconds; the check below then
       tells which it was. */
    while (events < 2 && pthread_cond_timedwait(&host_changed, &host_mutex, &deadline) == 0) {
    }
    CHECK(events == 2 && strcmp(last_event, "abandoned null") == 0, "abandoned call: '%s'", last_event);
    /* Closes the gate that the earlier generation left open, so the command of the cancelled call
       is held in the host. */
    generation_released = 0;
    pthread_mutex_unlock(&host_mutex);

    /* A cancelled future completes at once with status 3, while its command runs on. */
    uint64_t cancelled =
        corvella_ffi_fn_method_engine_call(corvella_ffi_fn_clone_engine(engine, &clone_status),
                                           text_buffer("engine_probe_generate"), text_buffer(""));
    corvella_ffi_future_cancel_buffer(cancelled);
    struct poll_waiter waiter = {PTHREAD_MUTEX_INITIALIZER, PTHREAD_COND_INITIALIZER, 0, 0, {0}};
    corvella_ffi_future_poll_buffer(cancelled, on_poll, (uint64_t)(uintptr_t)&waiter);
    /* There is no wait before this check: the callback must have run inside the poll call itself. */
    CHECK(waiter.answered && waiter.result == CORVELLA_POLL_READY, "cancelled future is ready");
    CallStatus cancel_status = {0};
    corvella_ffi_future_complete_buffer(cancelled, &cancel_status);
    CHECK(cancel_status.code == CORVELLA_CALL_CANCELLED, "cancelled status %d", cancel_status.code);
    corvella_ffi_future_free_buffer(cancelled);
    /* Comes after the checks, so the future cannot have completed because its generation ended. It
       also frees the engine thread that would otherwise stay blocked in the host. */
    release_generation();

    /* A second engine on the folder, in this process and in another, is Busy; the host
     * handle of a failed start is released. */
    CallStatus busy = {0};
    CHECK(start(data, 3, &busy) == 0 && busy.code == CORVELLA_CALL_ERROR, "second start");
    char* field;
    CHECK(take_error(busy.error_buf, &field) == ENGINE_ERROR_BUSY && field == NULL, "busy tag");
    pthread_mutex_lock(&host_mutex);
    /* Exactly one release, of handle 3, also shows that host 1 is still held by the running
       engine. */
    CHECK(freed_count == 1 && freed_handles[0] == 3, "host 3 released");
    pthread_mutex_unlock(&host_mutex);

    pid_t child = fork();
    if (child == 0) {
        /* After a fork in a threaded process only async-signal-safe calls are allowed, so the
           child goes straight to exec. It runs this same program again, which must then ask for
           the folder's lock on its own. */
        execl("/proc/self/exe", argv[0], "--second", data, (char*)NULL);
        /* Reached only when exec fails; 3 differs from the 0 and 1 that second_process returns. */
        _exit(3);
    }
    int child_status = 0;
    waitpid(child, &child_status, 0);
    CHECK(WIFEXITED(child_status) && WEXITSTATUS(child_status) == 0, "other process: status %d",
          child_status);

    /* A data path that is a regular file. */
    char file[256];
    snprintf(file, sizeof file, "%s/file", root);
    fclose(fopen(file, "w"));
    CallStatus unavailable = {0};
    CHECK(start(file, 5, &unavailable) == 0 && unavailable.code == CORVELLA_CALL_ERROR,
          "file as data folder");
    /* Error 20 is ENOTDIR on Linux, and its text has to reach the application unchanged. */
    CHECK(take_error(unavailable.error_buf, &field) == ENGINE_ERROR_DATA_UNAVAILABLE && field &&
              strcmp(field, "Not a directory (os error 20)") == 0,
          "data unavailable: %s", field ? field : "");
    free(field);

    /* A bridge whose listener cannot start (its folder would lie under a regular file) answers
     * Command("mcp_unavailable") and gives its reader back. */
    CallStatus bridge_status = {0};
    CHECK(corvella_ffi_fn_constructor_mcpbridge_start(text_buffer(file), 7, &bridge_status) == 0 &&
              bridge_status.code == CORVELLA_CALL_ERROR,
          "bridge start: status %d", bridge_status.code);
    CHECK(take_error(bridge_status.error_buf, &field) == ENGINE_ERROR_COMMAND && field &&
              strcmp(field, "mcp_unavailable") == 0,
          "bridge error: %s", field ? field : "");
    free(field);
    /* A count of 1 with handle 7 shows that the failed start released the reader once and worked
       on the original, not on a clone. */
    CHECK(freed_reader_count == 1 && freed_readers[0] == 7, "reader 7 released");

    /* The engine hands out no engine-side host: its entries see only unknown handles. */
    CallStatus stale = {0};
    CHECK(corvella_ffi_fn_method_apphost_notify(8, text_buffer("t"), text_buffer("b"), &stale) == 0 &&
              stale.code == CORVELLA_CALL_UNEXPECTED,
          "engine-side host: status %d", stale.code);
    free(take_text(stale.error_buf));

    /* The engine is let go before its folder is removed. */
    corvella_ffi_fn_free_engine(engine, &status);

    char command[600];
    snprintf(command, sizeof command, "rm -rf '%s'", root);
    if (system(command) != 0)
        ++failures;
    if (failures == 0)
        printf("engine C interface: all checks passed\n");
    return failures == 0 ? 0 : 1;
}
