/*
 * corvella/engine.h - the one interface between the Corvella engine and the application.
 *
 * The engine runs inside the application's process. The application creates one
 * engine on its data, cache and downloads folders, hands it a table of callbacks
 * (AppHost) through which the engine reaches back, and then sends it named
 * commands with JSON arguments. Nothing else crosses: every other engine type
 * stays behind this header.
 *
 * VALUES
 *   Integers, flags and object handles cross as plain values. Texts, optional
 *   texts, records and errors cross as an EngineBuffer of bytes:
 *   - a text that is itself an argument or a result: its UTF-8 bytes, no length
 *     prefix, no terminator;
 *   - inside a buffer: a text is a 32-bit signed big-endian byte count followed by
 *     the bytes; an optional value is one byte (0 absent, 1 present) followed by the
 *     value when present; a record is its fields in declared order, unpadded;
 *   - an error (EngineError) is a 32-bit big-endian tag, then, for tags 3 to 6, its
 *     one text field.
 *
 * OWNERSHIP OF BUFFERS
 *   Every EngineBuffer is memory of the engine's allocator and is released only by
 *   corvella_ffi_buffer_free. A buffer that crosses belongs to its receiver:
 *   - buffers passed INTO an engine entry are consumed by the engine; the caller
 *     must not touch or free them afterwards, whatever the outcome;
 *   - buffers RETURNED by an entry, or placed in a CallStatus's error_buf, belong to
 *     the application, which frees each one after reading it;
 *   - buffers the engine passes INTO a callback belong to the application, which
 *     frees each one after decoding it;
 *   - buffers a callback writes to its out location or error_buf belong to the
 *     engine afterwards.
 *   To hand its own bytes to the engine, the application copies them into a new
 *   buffer with corvella_ffi_buffer_from_bytes.
 *
 * CALL STATUS
 *   Every entry that can fail takes a CallStatus* as its last argument. The caller
 *   zero-fills it before the call; the engine writes it only when the call does not
 *   succeed:
 *     CORVELLA_CALL_SUCCESS    (0) nothing written; the result is valid.
 *     CORVELLA_CALL_ERROR      (1) error_buf holds the serialised EngineError; the
 *                                  result is a zero value to be ignored.
 *     CORVELLA_CALL_UNEXPECTED (2) an internal failure of the engine; error_buf holds
 *                                  its text as raw UTF-8 (possibly empty).
 *     CORVELLA_CALL_CANCELLED  (3) the future was cancelled; error_buf is empty.
 *
 * THREADS
 *   Every entry may be called from any thread, concurrently. The engine calls the
 *   AppHost callbacks from its own threads (runtime workers named "corvella-core",
 *   its blocking pool, its reminder thread), several at once, never from a thread
 *   of the application. Callbacks must not block for long, except text_generate.
 *
 * VERSIONING
 *   Both halves are built from one interface description (ffi/contract/engine.contract).
 *   The application compares corvella_ffi_contract_version() and each
 *   corvella_ffi_checksum_*() with the values it derived from the same description
 *   (the generated corvella/engine_contract.h) before its first real call, and stops
 *   on a difference: the two halves were built from different descriptions.
 */
#ifndef CORVELLA_ENGINE_H
#define CORVELLA_ENGINE_H

#include <stdint.h>

#if defined(CORVELLA_ENGINE_BUILD)
#define CORVELLA_API __attribute__((visibility("default")))
#else
#define CORVELLA_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Records that every entry uses -------------------------------------------------------- */

/* A block of engine-owned bytes. `len` <= `capacity`; `data` is NULL only when both are 0. */
typedef struct EngineBuffer {
    uint64_t capacity;
    uint64_t len;
    uint8_t* data;
} EngineBuffer;

/* A read-only view of application-owned bytes, only ever copied by the engine.
 * `data` may be NULL only when `len` is 0; a negative `len` is refused. */
typedef struct ForeignBytes {
    int32_t len;
    const uint8_t* data;
} ForeignBytes;

/* The outcome of one call; see CALL STATUS above. */
typedef struct CallStatus {
    int8_t code;
    EngineBuffer error_buf;
} CallStatus;

enum {
    CORVELLA_CALL_SUCCESS = 0,
    CORVELLA_CALL_ERROR = 1,
    CORVELLA_CALL_UNEXPECTED = 2,
    CORVELLA_CALL_CANCELLED = 3
};

/* Tags of EngineError, the one declared error of the interface (first 4 bytes of error_buf,
 * big-endian). Tags 3 to 6 are followed by one text (count and bytes). */
typedef enum EngineErrorTag {
    /* start: another running engine (this process or another) holds the data folder. */
    ENGINE_ERROR_BUSY = 1,
    /* start: the database was written by a newer version of the application. */
    ENGINE_ERROR_FUTURE_DATA = 2,
    /* start: the data folder or database failed to open; text `message`. Nothing was deleted. */
    ENGINE_ERROR_DATA_UNAVAILABLE = 3,
    /* call: no command has this name; text `name`, exactly as given. */
    ENGINE_ERROR_UNKNOWN_COMMAND = 4,
    /* call: the argument text is not JSON, an argument is missing or malformed, or the
     * answer could not be written as JSON; text `message` naming the fault. */
    ENGINE_ERROR_INVALID_ARGUMENTS = 5,
    /* call: the command failed; text `code`, its snake_case failure code (or, for a command
     * that stopped with an internal failure, the description of that failure). */
    ENGINE_ERROR_COMMAND = 6
} EngineErrorTag;

/* ---- Contract --------------------------------------------------------------------------- */

/* The contract version of the description this engine was built from (31). Never fails. */
CORVELLA_API uint32_t corvella_ffi_contract_version(void);

/* One checksum per operation of the description. Never fail. */
CORVELLA_API uint16_t corvella_ffi_checksum_constructor_engine_start(void);
CORVELLA_API uint16_t corvella_ffi_checksum_constructor_mcpbridge_start(void);
CORVELLA_API uint16_t corvella_ffi_checksum_method_apphost_emit(void);
CORVELLA_API uint16_t corvella_ffi_checksum_method_apphost_notify(void);
CORVELLA_API uint16_t corvella_ffi_checksum_method_apphost_notify_code(void);
CORVELLA_API uint16_t corvella_ffi_checksum_method_apphost_open_url(void);
CORVELLA_API uint16_t corvella_ffi_checksum_method_apphost_open_path(void);
CORVELLA_API uint16_t corvella_ffi_checksum_method_apphost_reveal_path(void);
CORVELLA_API uint16_t corvella_ffi_checksum_method_apphost_focus(void);
CORVELLA_API uint16_t corvella_ffi_checksum_method_apphost_text_availability(void);
CORVELLA_API uint16_t corvella_ffi_checksum_method_apphost_text_generate(void);
CORVELLA_API uint16_t corvella_ffi_checksum_method_apphost_copy_text(void);
CORVELLA_API uint16_t corvella_ffi_checksum_method_engine_call(void);
CORVELLA_API uint16_t corvella_ffi_checksum_method_engine_copy_code_from_notice(void);
CORVELLA_API uint16_t corvella_ffi_checksum_method_engine_startup_notice(void);
CORVELLA_API uint16_t corvella_ffi_checksum_method_mcpbridge_stop(void);
CORVELLA_API uint16_t corvella_ffi_checksum_method_mcpreader_read(void);

/* ---- Buffers ---------------------------------------------------------------------------- */

/* Copies `bytes` into a new buffer whose capacity and len equal bytes.len.
 * Errors: status 2 when bytes.len is negative, or bytes.data is NULL with a non-zero len,
 * or memory runs out; the result is then an empty buffer. The view is not kept. */
CORVELLA_API EngineBuffer corvella_ffi_buffer_from_bytes(ForeignBytes bytes, CallStatus* status);

/* Releases a buffer made by the engine. An empty buffer (data NULL) is accepted and ignored.
 * Never fails. */
CORVELLA_API void corvella_ffi_buffer_free(EngineBuffer buffer, CallStatus* status);

/* A new zero-filled buffer of `size` bytes (len = capacity = size).
 * Errors: status 2 when memory runs out. */
CORVELLA_API EngineBuffer corvella_ffi_buffer_alloc(uint64_t size, CallStatus* status);

/* Consumes `buffer` and answers one with the same content and room for at least `additional`
 * more bytes. Errors: status 2 when memory runs out; `buffer` is then still released. */
CORVELLA_API EngineBuffer corvella_ffi_buffer_reserve(EngineBuffer buffer, uint64_t additional,
                                                      CallStatus* status);

/* ---- Callback interfaces ---------------------------------------------------------------- */

/* AppHost: the application's side that the engine calls back. The application lends the
 * engine an object by an odd 64-bit handle (see corvella_ffi_fn_constructor_engine_start);
 * the engine calls the table's entries with that handle.
 *
 * Every method entry receives the handle, its text arguments as buffers that now belong to
 * the application, the address of its out location and a zeroed CallStatus. It writes its
 * result to the out location (a flag as exactly 0 or 1; a text as a buffer of raw UTF-8 made
 * with corvella_ffi_buffer_from_bytes; a TextReply as a buffer holding the serialised record:
 * availability as a text, then text and error as optional texts). An entry whose handle is
 * unknown writes status code 2 with a text instead and leaves the out location alone; the
 * command on whose behalf the engine called then fails with "Callback interface failure: "
 * and that text. No method declares an error, so status code 1 is never expected.
 *
 * free:  the engine lets go of the handle; called exactly once per handle it owns.
 * clone: a second handle for the same object, later released by its own free.
 *
 * Methods, in this order (the order is part of the contract):
 *   emit(event, payload)            an event such as "gmail:sync" with compact JSON payload.
 *   notify(title, body) -> flag     post a notification; 1 when it was posted.
 *   notify_code(locale, title, body, notice) -> flag
 *                                   a sign-in code notification with the action "Copiar
 *                                   código"; `notice` is JSON that comes back through
 *                                   corvella_ffi_fn_method_engine_copy_code_from_notice.
 *   open_url(url) -> flag           open an address; 1 on success.
 *   open_path(path) -> flag         open a file (invalid UTF-8 in the path was replaced by
 *                                   U+FFFD); 1 on success.
 *   reveal_path(path) -> flag       show a file in the file manager; 1 on success.
 *   focus()                         bring the application to the front.
 *   text_availability() -> text     the on-device model's state: "available", "notEnabled",
 *                                   "notEligible", "notReady" or "unavailable".
 *   text_generate(instructions, prompt) -> TextReply
 *                                   generate text; may block its (engine) thread for a while.
 *                                   The engine waits at most 60 s and then answers the
 *                                   command with "text_timeout"; the call itself runs on.
 *   copy_text(text) -> flag         put the text on the system clipboard as plain text; 1 when
 *                                   it is there. Called from an engine thread, and from the
 *                                   application's own thread inside
 *                                   corvella_ffi_fn_method_engine_copy_code_from_notice. */
typedef struct AppHostCallbackTable {
    void (*free)(uint64_t handle);
    uint64_t (*clone)(uint64_t handle);
    void (*emit)(uint64_t handle, EngineBuffer event, EngineBuffer payload, void* out_unused,
                 CallStatus* status);
    void (*notify)(uint64_t handle, EngineBuffer title, EngineBuffer body, int8_t* out, CallStatus* status);
    void (*notify_code)(uint64_t handle, EngineBuffer locale, EngineBuffer title, EngineBuffer body,
                        EngineBuffer notice, int8_t* out, CallStatus* status);
    void (*open_url)(uint64_t handle, EngineBuffer url, int8_t* out, CallStatus* status);
    void (*open_path)(uint64_t handle, EngineBuffer path, int8_t* out, CallStatus* status);
    void (*reveal_path)(uint64_t handle, EngineBuffer path, int8_t* out, CallStatus* status);
    void (*focus)(uint64_t handle, void* out_unused, CallStatus* status);
    void (*text_availability)(uint64_t handle, EngineBuffer* out, CallStatus* status);
    void (*text_generate)(uint64_t handle, EngineBuffer instructions, EngineBuffer prompt, EngineBuffer* out,
                          CallStatus* status);
    void (*copy_text)(uint64_t handle, EngineBuffer text, int8_t* out, CallStatus* status);
} AppHostCallbackTable;

/* McpReader: answers one read request of the engine's local MCP bridge. Same handle and
 * ownership rules as AppHost. read(request JSON) -> answer JSON text. */
typedef struct McpReaderCallbackTable {
    void (*free)(uint64_t handle);
    uint64_t (*clone)(uint64_t handle);
    void (*read)(uint64_t handle, EngineBuffer request, EngineBuffer* out, CallStatus* status);
} McpReaderCallbackTable;

/* Registers the callback tables. Call each once, before the first engine is started (resp.
 * the first MCP bridge); the engine copies the table. A later registration serves the
 * objects handed over afterwards; those already held keep their table. Never fail. */
CORVELLA_API void corvella_ffi_fn_init_callback_vtable_apphost(const AppHostCallbackTable* table);
CORVELLA_API void corvella_ffi_fn_init_callback_vtable_mcpreader(const McpReaderCallbackTable* table);

/* ---- Engine ----------------------------------------------------------------------------- */

/* Engine handles are even numbers, each standing for one reference to the engine object.
 * clone adds a reference and answers the same number; free drops one. Every method entry
 * below CONSUMES one reference: pass a fresh clone and keep your own. When the last
 * reference goes the engine object is released; the engine's background work (and the
 * folder's instance lock, which belongs to that work's shared state) may outlive it. */

/* Starts an engine on `data_dir` (created with missing parents), `cache_dir` and
 * `downloads_dir` (UTF-8 paths), with `host`, an AppHost handle that the engine owns from
 * now on, also when the start fails (it then calls the table's free for it).
 * Synchronous: blocks the caller for the disk work (integrity check, migration).
 * Answers a new engine handle, or 0 with status:
 *   1 ENGINE_ERROR_BUSY: another engine, in this process or another, holds the folder.
 *   1 ENGINE_ERROR_FUTURE_DATA: the database is newer than this build; no file was changed.
 *   1 ENGINE_ERROR_DATA_UNAVAILABLE: the folder or database failed to open, with the
 *     system's text (such as "Not a directory (os error 20)") or the storage error's text
 *     (such as "erro SQLite: ..."); nothing was deleted.
 *   2 an internal failure such as threads that cannot be started ("runtime do motor: ...").
 * On any failure the engine holds nothing: lock released, database closed. */
CORVELLA_API uint64_t corvella_ffi_fn_constructor_engine_start(EngineBuffer data_dir, EngineBuffer cache_dir,
                                                               EngineBuffer downloads_dir, uint64_t host,
                                                               CallStatus* status);

/* Runs the command `command` with `args`, JSON text (empty or blank text counts as {}), on
 * the engine's runtime. Consumes the engine reference and both buffers. Answers at once with
 * a future handle, never 0 and never failing; drive it with corvella_ffi_future_poll_buffer,
 * take its result with corvella_ffi_future_complete_buffer, release it with
 * corvella_ffi_future_free_buffer. The result is the answer's compact JSON text, or status 1
 * with ENGINE_ERROR_UNKNOWN_COMMAND, ENGINE_ERROR_INVALID_ARGUMENTS (also for argument text
 * that is not one JSON value or nests deeper than 127 levels) or ENGINE_ERROR_COMMAND. A
 * command that fails internally fails alone, as ENGINE_ERROR_COMMAND; the engine goes on.
 * Releasing the future before it completes does not stop the command; its answer is dropped. */
CORVELLA_API uint64_t corvella_ffi_fn_method_engine_call(uint64_t engine, EngineBuffer command,
                                                         EngineBuffer args);

/* Hands back the notice JSON of a sign-in code notification whose "Copiar código" action was
 * taken. Consumes the reference and the buffer. Answers 1 when the code was copied, 0 when
 * not (including a notice that does not read, a message no longer stored in its thread, a code
 * the message no longer shows or that is no longer confirmed, and a clipboard that refused it).
 * Synchronous: the AppHost's copy_text is called on the caller's thread. Never fails. */
CORVELLA_API int8_t corvella_ffi_fn_method_engine_copy_code_from_notice(uint64_t engine, EngineBuffer notice,
                                                                        CallStatus* status);

/* What the opening of the database reported: an optional text, serialised (one byte 0 for
 * absent; or 1, a 32-bit big-endian count and the text "fresh" or "restored") when the
 * database failed its check and was replaced. Every call answers the same. Consumes the
 * reference. Synchronous. Never fails. */
CORVELLA_API EngineBuffer corvella_ffi_fn_method_engine_startup_notice(uint64_t engine, CallStatus* status);

/* Adds a reference to an engine and answers the same handle. Never fails. */
CORVELLA_API uint64_t corvella_ffi_fn_clone_engine(uint64_t engine, CallStatus* status);

/* Drops one reference to an engine. Never fails. */
CORVELLA_API void corvella_ffi_fn_free_engine(uint64_t engine, CallStatus* status);

/* ---- MCP bridge ------------------------------------------------------------------------- */

/* The engine's local socket bridge through which corvella-mcp reaches the running application.
 * Bridge handles are even numbers with the same reference rules as engine handles.
 *
 * Starts a bridge in `folder` (UTF-8 path) that answers read requests with `reader`, an
 * McpReader handle that the engine owns from now on, also when the start fails (it then calls
 * the McpReader table's free for it). Consumes `folder`. Answers a new bridge handle, or 0
 * with status 1 ENGINE_ERROR_COMMAND "mcp_unavailable" when the listener cannot start (the
 * folder is not a private folder of this user, another bridge serves there, the socket cannot be
 * made; the cause is not told). On success the bridge listens on `folder`/bridge.sock (0600) and
 * calls the reader's read on its own threads, up to 8 at once, each waiting for the answer. */
CORVELLA_API uint64_t corvella_ffi_fn_constructor_mcpbridge_start(EngineBuffer folder, uint64_t reader,
                                                                  CallStatus* status);

/* Stops the bridge's listener: waits for its listening thread (never for a read under way,
 * whose answer is then dropped) and removes the socket file. A second stop does nothing.
 * Consumes the reference. Never fails. */
CORVELLA_API void corvella_ffi_fn_method_mcpbridge_stop(uint64_t bridge, CallStatus* status);

/* Adds a reference to a bridge and answers the same handle. Never fails. */
CORVELLA_API uint64_t corvella_ffi_fn_clone_mcpbridge(uint64_t bridge, CallStatus* status);

/* Drops one reference to a bridge; the last one stops it as stop does and releases its reader
 * once no read is under way. Never fails. */
CORVELLA_API void corvella_ffi_fn_free_mcpbridge(uint64_t bridge, CallStatus* status);

/* ---- Engine-side callback objects --------------------------------------------------------- */

/* Entries through which the application would call an AppHost or McpReader that lives in the
 * engine (an even handle). The engine never hands such an object to the application, so every
 * handle these entries receive is unknown: each consumes its buffers, writes status 2 with a
 * text and answers a zero value (an empty buffer, 0). */
CORVELLA_API void corvella_ffi_fn_method_apphost_emit(uint64_t handle, EngineBuffer event,
                                                      EngineBuffer payload, CallStatus* status);
CORVELLA_API int8_t corvella_ffi_fn_method_apphost_notify(uint64_t handle, EngineBuffer title,
                                                          EngineBuffer body, CallStatus* status);
CORVELLA_API int8_t corvella_ffi_fn_method_apphost_notify_code(uint64_t handle, EngineBuffer locale,
                                                               EngineBuffer title, EngineBuffer body,
                                                               EngineBuffer notice, CallStatus* status);
CORVELLA_API int8_t corvella_ffi_fn_method_apphost_open_url(uint64_t handle, EngineBuffer url,
                                                            CallStatus* status);
CORVELLA_API int8_t corvella_ffi_fn_method_apphost_open_path(uint64_t handle, EngineBuffer path,
                                                             CallStatus* status);
CORVELLA_API int8_t corvella_ffi_fn_method_apphost_reveal_path(uint64_t handle, EngineBuffer path,
                                                               CallStatus* status);
CORVELLA_API void corvella_ffi_fn_method_apphost_focus(uint64_t handle, CallStatus* status);
CORVELLA_API EngineBuffer corvella_ffi_fn_method_apphost_text_availability(uint64_t handle,
                                                                           CallStatus* status);
CORVELLA_API EngineBuffer corvella_ffi_fn_method_apphost_text_generate(uint64_t handle,
                                                                       EngineBuffer instructions,
                                                                       EngineBuffer prompt,
                                                                       CallStatus* status);
CORVELLA_API int8_t corvella_ffi_fn_method_apphost_copy_text(uint64_t handle, EngineBuffer text,
                                                             CallStatus* status);
CORVELLA_API uint64_t corvella_ffi_fn_clone_apphost(uint64_t handle, CallStatus* status);
CORVELLA_API void corvella_ffi_fn_free_apphost(uint64_t handle, CallStatus* status);
CORVELLA_API EngineBuffer corvella_ffi_fn_method_mcpreader_read(uint64_t handle, EngineBuffer request,
                                                                CallStatus* status);
CORVELLA_API uint64_t corvella_ffi_fn_clone_mcpreader(uint64_t handle, CallStatus* status);
CORVELLA_API void corvella_ffi_fn_free_mcpreader(uint64_t handle, CallStatus* status);

/* ---- Futures of asynchronous calls ---------------------------------------------------------- */

enum { CORVELLA_POLL_READY = 0, CORVELLA_POLL_WAKE = 1 };

/* Called exactly once per poll, with the poll's `data` and a poll result: READY when the
 * future has completed (or was cancelled), WAKE when it should be polled again. Runs on an
 * engine thread, or on the polling thread itself before the poll returns. */
typedef void (*CorvellaFutureCallback)(uint64_t data, int8_t poll_result);

/* Advances a future; reports through `callback`. Never fails. At most one poll may be
 * outstanding per future: a new poll replaces a waiting one, whose callback then gets WAKE. */
CORVELLA_API void corvella_ffi_future_poll_buffer(uint64_t future, CorvellaFutureCallback callback,
                                                  uint64_t data);

/* After READY: answers the result buffer (owned by the caller), or an empty buffer with
 * status 1 (EngineError), 3 (cancelled) or 2 (called before READY). Call at most once. */
CORVELLA_API EngineBuffer corvella_ffi_future_complete_buffer(uint64_t future, CallStatus* status);

/* Releases a future; required once for every future, completed or not. */
CORVELLA_API void corvella_ffi_future_free_buffer(uint64_t future);

/* Cancels a future: it completes at once with status 3. The command itself runs on. */
CORVELLA_API void corvella_ffi_future_cancel_buffer(uint64_t future);

#ifdef __cplusplus
}
#endif

#endif /* CORVELLA_ENGINE_H */
