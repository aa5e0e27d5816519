#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <sys/resource.h>

// The room a child that reads what strangers sent runs in: the PDF reader (poppler and tesseract on
// mail's attachments) and the local model's helper (llama.cpp on a file the user chose from
// anywhere). A flaw in either parser must reach nothing but its input, so the child gets:
//
// - user, mount, network, PID, IPC and UTS namespaces of its own (unshare(2); no privilege needed
//   where unprivileged user namespaces are allowed, as on Debian 12, and the same road as root,
//   which CI runs as). The user keeps its own identifiers inside, so files open as before.
// - a file view of its own: a read-only tmpfs as the root, into which only the system's programs
//   and libraries (/usr and its links, a few files of /etc), /dev's harmless nodes, a /proc of its
//   own PID namespace, an empty writable /tmp of a megabyte, and the paths the caller names
//   (read-only, at the same place) are bound. The runtime folder (the session bus, the keyring,
//   Wayland), the host's /tmp (the X socket), the home and data folders (the MCP bridge's socket,
//   the user's files) are not there at all. pivot_root into such a tree is what works unprivileged
//   inside a user namespace: tmpfs over single folders of the host's tree would leave every other
//   folder, and the host's /proc would lead back to everything through /proc/PID/root.
// - a PID namespace: it sees and signals only its own processes, and the host's /proc stays out.
//   RLIMIT_NPROC is set too: since Linux 5.14 it counts the tasks of the user inside the child's
//   own user namespace, so it bounds the child without counting the user's other programs (root is
//   exempt from it; the namespace still holds it apart).
// - a system-call filter (seccomp, built by libseccomp) that allows what reading, OCR and
//   Node.js/V8 with llama.cpp need and fails the rest with EPERM: no socket (so no connect, nor
//   an abstract Unix socket, which a network namespace alone would still leave for Unix ones), only
//   an AF_UNIX socketpair (node-llama-cpp tests its binary in a child over one), no ptrace, no
//   mount, no new namespaces, no keyctl, no bpf, no perf events, no io_uring. Every rule on an
//   argument compares the bits the kernel reads: ioctl's request is an unsigned int, so the
//   requests allowed (a short list of questions and descriptor flags) are matched on their low 32
//   bits, and nothing that types into, reads or drives a terminal passes.
// - no memory that the limits do not count: no shared anonymous map, no writable shared map of a
//   file, no memfd, no System V shared memory, no /dev/zero. A read-only map of a file (the model)
//   stays, and its pages are the file's. A child of one process (`SandboxLimits::processes`)
//   starts threads only, so that its own limits bound all it takes.
// - resource limits: the caller's memory (RLIMIT_DATA, which counts every private writable map,
//   whatever address space is only reserved: V8 reserves it by the gigabyte and a model is mapped
//   from its file, so RLIMIT_AS would kill what works), no core file.
// - no terminal: a session of its own (setsid), so no controlling terminal, and its standard error
//   a pipe; what it writes there the program passes on to its own standard error, control
//   characters escaped, where the caller does not read it itself.
// - an environment the caller clears, and only its standard channels (keepOnlyStandardChannels).
//
// A system that refuses the namespaces still runs the child, with the filter and the limits; the
// child then writes `uncontainedMark` on its error channel, and the caller says so in the log.
namespace corvella::app::children {

// Written by the child on its standard error when it runs without the namespaces.
inline constexpr char uncontainedMark[] = "corvella: no network namespace\n";

struct SandboxLimits {
    // RLIMIT_DATA in bytes (0: unchanged).
    rlim_t data = 0;
    // RLIMIT_NPROC: tasks (threads count) of the child's own user namespace.
    rlim_t tasks = 64;
    // Whether the program may start processes of its own (each comes with limits of its own); a
    // program that needs none gets threads only.
    bool processes = true;
};

class Sandbox {
public:
    // `readable`: files and folders the child may read, bound at the same absolute paths (symbolic
    // links followed; missing ones are left out). Everything is prepared here, in the parent, so
    // that entering allocates nothing.
    Sandbox(const QStringList& readable, SandboxLimits limits);
    ~Sandbox();
    Sandbox(const Sandbox&) = delete;
    Sandbox& operator=(const Sandbox&) = delete;

    // In the child, between fork and exec (QProcess's child modifier or a fork of our own); only
    // async-signal-safe calls. Leaves the calling process inside the sandbox: in the namespaces it
    // first forks once more, so that the program runs as the first process of its PID namespace,
    // and the process that called stays outside only to wait for it and end as it ends. False
    // where the namespaces cannot be had: the program then runs with the filter and the limits
    // alone. Whatever fails past the namespaces ends the child (exit code 125) rather than run it
    // with less than the view above.
    bool enter() const noexcept;

private:
    struct Plan;
    std::unique_ptr<Plan> plan_;
};

// A program started in a sandbox: the process the parent waits for and kills, and the parent's
// ends of its channels (-1 where the channel is not the parent's).
struct SandboxedChild {
    pid_t pid = -1;
    int input = -1;  // a socket (writing to a child that died fails with EPIPE, not SIGPIPE)
    int output = -1; // a pipe
    int error = -1;  // a pipe, where asked; else the application passes it on (escaped)
};

struct SandboxedStart {
    QString program;
    QStringList arguments;
    QStringList environment; // "NAME=value", nothing else
    bool errorChannel = false;
    int niceness = 0;
    // What the child writes on its error channel where it runs without the namespaces.
    const char* uncontained = uncontainedMark;
};

// Forks and execs `start.program` inside `sandbox` with its standard input, output and error on
// fresh channels whose other ends are returned close-on-exec (the input non-blocking), and no
// other descriptor. Where `errorChannel` is not asked, a thread of the application reads the
// error channel until the child and all it started have closed it, and writes it on the
// application's standard error, line by line through escapedForLog. Nothing where it cannot be
// started. The parent reaps the pid.
std::optional<SandboxedChild> startSandboxed(const Sandbox& sandbox, const SandboxedStart& start);

// `line` as it may reach a terminal: printable ASCII, tab and well-formed UTF-8 stay; every other
// byte (control characters, escape sequences, C1 controls, malformed UTF-8) is written as \xHH.
// Without its final newline, which the caller adds.
std::string escapedForLog(std::string_view line);

} // namespace corvella::app::children
