#include "platform/ChildSandbox.h"

#include <QFile>
#include <QtGlobal>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <linux/capability.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <seccomp.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace corvella::app::children {

namespace {

namespace fs = std::filesystem;

// The staging tree is built on a tmpfs mounted over /tmp inside the child's own mount namespace,
// then made the root. Sources are opened before that tmpfs hides the host's /tmp, and bound from
// their descriptors, so a model or a PDF under /tmp is still found.
constexpr char kStaging[] = "/tmp";

// The system's programs and libraries. Debian 12 merges /bin, /sbin and /lib into /usr: those are
// links there and are made as links.
constexpr const char* kSystem[] = {"/usr", "/bin", "/sbin", "/lib", "/lib32", "/lib64", "/libx32"};
// What of /etc the dynamic loader, fontconfig (poppler), the shell and Node read; nothing else of it.
constexpr const char* kEtc[] = {"/etc/ld.so.cache",   "/etc/ld.so.conf", "/etc/ld.so.conf.d", "/etc/fonts",
                                "/etc/alternatives",  "/etc/localtime",  "/etc/passwd",       "/etc/group",
                                "/etc/nsswitch.conf", "/etc/os-release"};
// Device nodes that reach nothing. Not /dev/zero: a shared map of it is shared memory, which no
// limit of the process counts.
constexpr const char* kDevices[] = {"/dev/null", "/dev/full", "/dev/random", "/dev/urandom"};

// Calls the child may make. Anything else fails with EPERM. Gathered by tracing corvella-pdf (text,
// pages and OCR), the llama.cpp helper under Node.js (load, generations, plans, its binary's test in
// a child), and the shell, coreutils and Python that tests and the helper's launcher script run.
constexpr const char* kAllowed[] = {
    // memory
    "brk",
    "mmap",
    "munmap",
    "mremap",
    "mprotect",
    "madvise",
    "msync",
    "mincore",
    "mlock",
    "munlock",
    "mlock2",
    "membarrier",
    "pkey_alloc",
    "pkey_free",
    "pkey_mprotect",
    // threads and signals
    "futex",
    "futex_waitv",
    "set_robust_list",
    "get_robust_list",
    "set_tid_address",
    "rseq",
    "gettid",
    "rt_sigaction",
    "rt_sigprocmask",
    "rt_sigreturn",
    "rt_sigsuspend",
    "rt_sigtimedwait",
    "rt_sigpending",
    "rt_sigqueueinfo",
    "rt_tgsigqueueinfo",
    "sigaltstack",
    "tgkill",
    "tkill",
    "kill",
    "pause",
    "sched_yield",
    "sched_getaffinity",
    "sched_setaffinity",
    "sched_getparam",
    "sched_getscheduler",
    "sched_get_priority_max",
    "sched_get_priority_min",
    "getpriority",
    "setpriority",
    "arch_prctl",
    "prctl",
    "capget",
    "exit",
    "exit_group",
    "restart_syscall",
    // processes (bounded by the PID namespace and RLIMIT_NPROC; clone is limited below)
    "clone",
    "fork",
    "vfork",
    "execve",
    "execveat",
    "wait4",
    "waitid",
    "getpid",
    "getppid",
    "getpgrp",
    "getpgid",
    "setpgid",
    "getsid",
    "setsid",
    "getuid",
    "geteuid",
    "getgid",
    "getegid",
    "getresuid",
    "getresgid",
    "getgroups",
    "umask",
    "getrlimit",
    "setrlimit",
    "prlimit64",
    "getrusage",
    "times",
    "sysinfo",
    "uname",
    "getcpu",
    "personality",
    // time
    "clock_gettime",
    "clock_getres",
    "clock_nanosleep",
    "gettimeofday",
    "time",
    "nanosleep",
    "alarm",
    "getitimer",
    "setitimer",
    "timer_create",
    "timer_settime",
    "timer_gettime",
    "timer_delete",
    "timer_getoverrun",
    "timerfd_create",
    "timerfd_settime",
    "timerfd_gettime",
    // descriptors and waiting
    "read",
    "write",
    "readv",
    "writev",
    "pread64",
    "pwrite64",
    "preadv",
    "pwritev",
    "preadv2",
    "pwritev2",
    "close",
    "close_range",
    "dup",
    "dup2",
    "dup3",
    "fcntl",
    "ioctl",
    "pipe",
    "pipe2",
    "lseek",
    "poll",
    "ppoll",
    "select",
    "pselect6",
    "epoll_create",
    "epoll_create1",
    "epoll_ctl",
    "epoll_wait",
    "epoll_pwait",
    "epoll_pwait2",
    "eventfd",
    "eventfd2",
    "signalfd",
    "signalfd4",
    "sendfile",
    "copy_file_range",
    "splice",
    "tee",
    "fadvise64",
    "readahead",
    "flock",
    "fsync",
    "fdatasync",
    "ftruncate",
    "fallocate",
    // the inherited channels (a socket pair on the model helper's input)
    "recvfrom",
    "recvmsg",
    "recvmmsg",
    "sendto",
    "sendmsg",
    "sendmmsg",
    "shutdown",
    "getsockopt",
    "setsockopt",
    "getsockname",
    "getpeername",
    // files, inside the child's own view
    "open",
    "openat",
    "openat2",
    "creat",
    "stat",
    "fstat",
    "lstat",
    "newfstatat",
    "statx",
    "statfs",
    "fstatfs",
    "access",
    "faccessat",
    "faccessat2",
    "readlink",
    "readlinkat",
    "getdents",
    "getdents64",
    "getcwd",
    "chdir",
    "fchdir",
    "mkdir",
    "mkdirat",
    "rmdir",
    "unlink",
    "unlinkat",
    "rename",
    "renameat",
    "renameat2",
    "link",
    "linkat",
    "symlink",
    "symlinkat",
    "chmod",
    "fchmod",
    "fchmodat",
    "truncate",
    "utimensat",
    "futimesat",
    "utime",
    "utimes",
    "getxattr",
    "lgetxattr",
    "fgetxattr",
    "listxattr",
    "flistxattr",
    "inotify_init",
    "inotify_init1",
    "inotify_add_watch",
    "inotify_rm_watch",
    "getrandom",
};

// Namespace flags a clone may not carry: the child makes no room of its own inside its room.
constexpr scmp_datum_t kNewNamespaces = CLONE_NEWNS | CLONE_NEWUTS | CLONE_NEWIPC | CLONE_NEWUSER |
                                        CLONE_NEWPID | CLONE_NEWNET | CLONE_NEWCGROUP | CLONE_NEWTIME;

// The bits of an argument the kernel reads where it declares it as an int or unsigned int (ioctl's
// request, socketpair's domain): a rule on the whole 64-bit register would let a call with high bits
// set pass a comparison that the kernel then reads without them.
constexpr scmp_datum_t kLow32 = 0xffffffffULL;

// The ioctl requests a child may make. A trace of the PDF reader rendering and recognising showed
// none, and one of the model's helper loading and answering (Node.js, llama.cpp, its launcher's
// shell) TCGETS and FIONBIO: the question whether a channel is a terminal (it is not: the kernel
// answers ENOTTY) and a descriptor's blocking mode. The rest of libuv's descriptor requests and
// the size and fill questions stay with them. Everything else fails, among it what types into a
// terminal (TIOCSTI), reads or drives a console (TIOCLINUX) or changes a line's discipline
// (TIOCSETD).
constexpr unsigned long kIoctls[] = {TCGETS, TIOCGWINSZ, FIONREAD, FIONBIO, FIOCLEX, FIONCLEX};

// mmap's flags as the kernel reads them: MAP_TYPE picks private or shared.
constexpr scmp_datum_t kMapType = 0x0f;

// The filter as the kernel takes it, built once in the parent: libseccomp allocates, which a child of
// a threaded program must not do between fork and exec.
struct Filter {
    std::vector<sock_filter> program;
    bool ok = false;
};

Filter buildFilter(bool processes) {
    Filter filter;
    scmp_filter_ctx context = seccomp_init(SCMP_ACT_ERRNO(EPERM));
    if (!context)
        return filter;
    bool ok = true;
    for (const char* name : kAllowed) {
        const int number = seccomp_syscall_resolve_name(name);
        if (number == __NR_SCMP_ERROR)
            continue; // not on this architecture
        const std::string_view call(name);
        if (call == "clone") {
            // The kernel reads the flags' low 32 bits; the mask looks at those alone. A child of one
            // process makes threads only: each process of its own would bring limits of its own.
            if (processes)
                ok &= seccomp_rule_add(context, SCMP_ACT_ALLOW, number, 1,
                                       SCMP_A0(SCMP_CMP_MASKED_EQ, kNewNamespaces, 0)) == 0;
            else
                ok &= seccomp_rule_add(
                          context, SCMP_ACT_ALLOW, number, 1,
                          SCMP_A0(SCMP_CMP_MASKED_EQ, kNewNamespaces | CLONE_THREAD, CLONE_THREAD)) == 0;
        } else if (call == "fork" || call == "vfork") {
            if (processes)
                ok &= seccomp_rule_add(context, SCMP_ACT_ALLOW, number, 0) == 0;
        } else if (call == "ioctl") {
            for (const unsigned long request : kIoctls)
                ok &= seccomp_rule_add(context, SCMP_ACT_ALLOW, number, 1,
                                       SCMP_A1(SCMP_CMP_MASKED_EQ, kLow32, scmp_datum_t(request))) == 0;
        } else if (call == "mmap") {
            // Memory that no limit of the process counts is refused: a shared anonymous map (shared
            // memory the child could map again and again in processes of its own, readable or made
            // writable later), and a writable shared map of a file (the child writes no file but
            // its small /tmp). What stays: every private map, and a read-only shared map of a file,
            // as of the model, whose pages the file holds.
            ok &= seccomp_rule_add(context, SCMP_ACT_ALLOW, number, 1,
                                   SCMP_A3(SCMP_CMP_MASKED_EQ, kMapType, MAP_PRIVATE)) == 0;
            ok &= seccomp_rule_add(context, SCMP_ACT_ALLOW, number, 2,
                                   SCMP_A3(SCMP_CMP_MASKED_EQ, scmp_datum_t(MAP_ANONYMOUS), 0),
                                   SCMP_A2(SCMP_CMP_MASKED_EQ, scmp_datum_t(PROT_WRITE), 0)) == 0;
        } else {
            ok &= seccomp_rule_add(context, SCMP_ACT_ALLOW, number, 0) == 0;
        }
    }
    ok &= seccomp_rule_add(context, SCMP_ACT_ALLOW, SCMP_SYS(socketpair), 1,
                           SCMP_A0(SCMP_CMP_MASKED_EQ, kLow32, AF_UNIX)) == 0;
    // clone3 carries its flags in memory, where a filter cannot read them: ENOSYS makes the C
    // library fall back to clone, whose flags the rule above reads.
    ok &= seccomp_rule_add(context, SCMP_ACT_ERRNO(ENOSYS), SCMP_SYS(clone3), 0) == 0;
    const int fd = ::memfd_create("corvella-filter", MFD_CLOEXEC);
    if (ok && fd >= 0 && seccomp_export_bpf(context, fd) == 0) {
        const off_t size = ::lseek(fd, 0, SEEK_END);
        if (size > 0 && size % off_t(sizeof(sock_filter)) == 0) {
            filter.program.resize(size_t(size) / sizeof(sock_filter));
            filter.ok = ::pread(fd, filter.program.data(), size_t(size), 0) == size;
        }
    }
    if (fd >= 0)
        ::close(fd);
    seccomp_release(context);
    if (!filter.ok)
        qWarning("corvella: the children's system-call filter could not be built");
    return filter;
}

const Filter& theFilter(bool processes) {
    static const Filter many = buildFilter(true);
    static const Filter one = buildFilter(false);
    return processes ? many : one;
}

// `value` in decimal at `out`, without allocating; answers the digits written (at most 10).
int decimal(unsigned value, char* out) noexcept {
    char digits[10];
    int n = 0;
    do {
        digits[n++] = char('0' + value % 10);
        value /= 10;
    } while (value != 0);
    for (int i = 0; i < n; ++i)
        out[i] = digits[n - 1 - i];
    return n;
}

// "<inside> <outside> 1" for one identifier, without allocating.
bool writeMap(const char* file, unsigned id) noexcept {
    char text[32];
    int at = decimal(id, text);
    text[at++] = ' ';
    at += decimal(id, text + at);
    text[at++] = ' ';
    text[at++] = '1';
    text[at++] = '\n';
    const int fd = ::open(file, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, text, size_t(at)) == at;
    ::close(fd);
    return written;
}

// "/proc/self/fd/N" into `out`, without allocating.
void descriptorPath(int fd, char (&out)[32]) noexcept {
    const char prefix[] = "/proc/self/fd/";
    int at = 0;
    for (const char* c = prefix; *c; ++c)
        out[at++] = *c;
    at += decimal(unsigned(fd), out + at);
    out[at] = '\0';
}

// The flags a read-only remount must keep: inside a user namespace the kernel refuses to drop the
// ones the host's mount has (nosuid, nodev, noexec, the atime rule).
unsigned long keptFlags(const char* path) noexcept {
    struct statfs about {};
    if (::statfs(path, &about) != 0)
        return 0;
    const auto f = static_cast<unsigned long>(about.f_flags);
    unsigned long flags = 0;
    if (f & ST_NOSUID)
        flags |= MS_NOSUID;
    if (f & ST_NODEV)
        flags |= MS_NODEV;
    if (f & ST_NOEXEC)
        flags |= MS_NOEXEC;
    if (f & ST_NOATIME)
        flags |= MS_NOATIME;
    if (f & ST_NODIRATIME)
        flags |= MS_NODIRATIME;
    if (f & ST_RELATIME)
        flags |= MS_RELATIME;
    return flags;
}

[[noreturn]] void fail() noexcept {
    static constexpr char said[] = "corvella: the sandbox could not be set up\n";
    (void)!::write(STDERR_FILENO, said, sizeof said - 1);
    ::_exit(125);
}

} // namespace

struct Sandbox::Plan {
    enum class Kind { folder, file, link, device };
    struct Entry {
        Kind kind;
        std::string source;               // opened in the child before the staging tmpfs covers /tmp
        std::string target;               // inside the staging tree
        std::string linkTo;               // link only
        std::vector<std::string> parents; // folders to make first, inside the staging tree, outermost first
    };
    std::vector<Entry> entries;
    std::string stagingTmp = std::string(kStaging) + "/tmp";
    std::string stagingProc = std::string(kStaging) + "/proc";
    std::string stagingOld = std::string(kStaging) + "/.old";
    SandboxLimits limits;
    const Filter* filter = nullptr;

    void add(const std::string& path, bool device = false) {
        std::error_code error;
        const fs::path place = fs::path(path).lexically_normal();
        if (!place.is_absolute() || place == "/")
            return;
        const auto status = fs::symlink_status(place, error);
        if (error)
            return;
        Entry entry;
        entry.source = place.string();
        entry.target = kStaging + place.string();
        for (fs::path up = place.parent_path(); up != "/" && !up.empty(); up = up.parent_path())
            entry.parents.insert(entry.parents.begin(), kStaging + up.string());
        if (device) {
            entry.kind = Kind::device;
        } else if (fs::is_symlink(status) && place.parent_path() == "/") {
            // A link at the root (/bin -> usr/bin) is made as a link; elsewhere it is followed.
            entry.kind = Kind::link;
            entry.linkTo = fs::read_symlink(place, error).string();
            if (error)
                return;
        } else {
            const auto followed = fs::status(place, error);
            if (error)
                return;
            if (fs::is_directory(followed))
                entry.kind = Kind::folder;
            else if (fs::is_regular_file(followed))
                entry.kind = Kind::file;
            else
                return;
        }
        entries.push_back(std::move(entry));
    }
};

Sandbox::Sandbox(const QStringList& readable, SandboxLimits limits) : plan_(std::make_unique<Plan>()) {
    plan_->limits = limits;
    plan_->filter = &theFilter(limits.processes);
    for (const char* path : kSystem)
        plan_->add(path);
    for (const char* path : kEtc)
        plan_->add(path);
    for (const char* path : kDevices)
        plan_->add(path, true);
    for (const QString& path : readable) {
        const std::string place = fs::path(QFile::encodeName(path).toStdString()).lexically_normal().string();
        // What the system folders already show is not bound again.
        const bool shown = place.starts_with("/usr/") || place.starts_with("/etc/") ||
                           place.starts_with("/dev/") || place.starts_with("/proc/");
        if (!shown)
            plan_->add(place);
    }
}

Sandbox::~Sandbox() = default;

bool Sandbox::enter() const noexcept {
    const Plan& plan = *plan_;
    // A session of its own: the child and whatever it starts have no controlling terminal, and
    // /dev/tty opens none.
    (void)::setsid();
    (void)::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0);
    const uid_t uid = ::getuid();
    const gid_t gid = ::getgid();
    const bool contained = ::unshare(CLONE_NEWUSER | CLONE_NEWNS | CLONE_NEWNET | CLONE_NEWPID |
                                     CLONE_NEWIPC | CLONE_NEWUTS) == 0;
    if (contained) {
        // Without a map the user would be "nobody" inside and could open no file of its own;
        // setgroups must be refused before an unprivileged process may map its group.
        const int fd = ::open("/proc/self/setgroups", O_WRONLY | O_CLOEXEC);
        if (fd >= 0) {
            (void)!::write(fd, "deny", 4);
            ::close(fd);
        }
        if (!writeMap("/proc/self/uid_map", uid) || !writeMap("/proc/self/gid_map", gid))
            fail();
        // The first process of the new PID namespace is the next child. This one waits for it and
        // ends as it ends, so that the parent's kill, wait and exit status work as before; the
        // program dies with it (PR_SET_PDEATHSIG) when it is killed.
        const pid_t program = ::fork();
        if (program < 0)
            fail();
        if (program > 0) {
            ::syscall(SYS_close_range, 0U, ~0U, 0U);
            int status = 0;
            while (::waitpid(program, &status, 0) < 0 && errno == EINTR) {
            }
            if (WIFSIGNALED(status)) {
                const int signal = WTERMSIG(status);
                struct sigaction plain {};
                plain.sa_handler = SIG_DFL;
                ::sigaction(signal, &plain, nullptr);
                sigset_t only;
                sigemptyset(&only);
                sigaddset(&only, signal);
                ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
                ::kill(::getpid(), signal);
                ::_exit(128 + signal);
            }
            ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 125);
        }
        (void)::prctl(PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0);

        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            fail();
        // Each source opened while the host's tree is still in view.
        int sources[64];
        const size_t count = plan.entries.size() < 64 ? plan.entries.size() : 64;
        for (size_t i = 0; i < count; ++i) {
            const auto& entry = plan.entries[i];
            sources[i] =
                entry.kind == Plan::Kind::link ? -1 : ::open(entry.source.c_str(), O_PATH | O_CLOEXEC);
        }
        if (::mount("tmpfs", kStaging, "tmpfs", MS_NOSUID | MS_NODEV, "mode=0755,size=1m") != 0)
            fail();
        // A writable /tmp of its own: programs expect one, and it holds nothing of anyone's.
        (void)::mkdir(plan.stagingTmp.c_str(), 0755);
        if (::mount("tmpfs", plan.stagingTmp.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "mode=1777,size=1m") !=
            0)
            fail();
        for (size_t i = 0; i < count; ++i) {
            const auto& entry = plan.entries[i];
            for (const std::string& folder : entry.parents)
                (void)::mkdir(folder.c_str(), 0755);
            const char* target = entry.target.c_str();
            if (entry.kind == Plan::Kind::link) {
                if (::symlink(entry.linkTo.c_str(), target) != 0)
                    fail();
                continue;
            }
            if (sources[i] < 0)
                continue; // gone since the plan was made
            if (entry.kind == Plan::Kind::folder) {
                (void)::mkdir(target, 0755);
            } else {
                const int made = ::open(target, O_RDONLY | O_CREAT | O_CLOEXEC, 0600);
                if (made >= 0)
                    ::close(made);
            }
            char source[32];
            descriptorPath(sources[i], source);
            if (::mount(source, target, nullptr, MS_BIND | MS_REC, nullptr) != 0)
                fail();
            ::close(sources[i]);
            if (entry.kind == Plan::Kind::device)
                continue;
            if (::mount(nullptr, target, nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY | keptFlags(target),
                        nullptr) != 0)
                fail();
        }
        // Its own /proc, of its own PID namespace. Where the system refuses it (a container whose
        // /proc is partly covered), the child goes without one rather than see the host's.
        (void)::mkdir(plan.stagingProc.c_str(), 0555);
        (void)::mount("proc", plan.stagingProc.c_str(), "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr);
        (void)::mkdir(plan.stagingOld.c_str(), 0700);
        if (::chdir(kStaging) != 0 || ::syscall(SYS_pivot_root, ".", ".old") != 0 || ::chdir("/") != 0)
            fail();
        if (::umount2("/.old", MNT_DETACH) != 0)
            fail();
        (void)::rmdir("/.old");
        if (::mount(nullptr, "/", nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY | MS_NOSUID | MS_NODEV,
                    nullptr) != 0)
            fail();
        // The program keeps no capability inside its namespaces, even where it runs as root: an
        // empty bounding set leaves exec nothing to grant.
        for (int capability = 0; capability <= CAP_LAST_CAP; ++capability)
            (void)::prctl(PR_CAPBSET_DROP, capability, 0, 0, 0);
    }

    const rlimit none{0, 0};
    ::setrlimit(RLIMIT_CORE, &none);
    if (plan.limits.data != 0) {
        const rlimit data{plan.limits.data, plan.limits.data};
        ::setrlimit(RLIMIT_DATA, &data);
    }
    if (plan.limits.tasks != 0) {
        const rlimit tasks{plan.limits.tasks, plan.limits.tasks};
        ::setrlimit(RLIMIT_NPROC, &tasks);
    }
    if (!plan.filter->ok)
        fail();
    sock_fprog program{static_cast<unsigned short>(plan.filter->program.size()),
                       const_cast<sock_filter*>(plan.filter->program.data())};
    if (::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program, 0, 0) != 0)
        fail();
    return contained;
}

std::string escapedForLog(std::string_view line) {
    std::string out;
    out.reserve(line.size());
    const auto escape = [&out](unsigned char byte) {
        static constexpr char hex[] = "0123456789abcdef";
        out += "\\x";
        out += hex[byte >> 4];
        out += hex[byte & 0xf];
    };
    for (size_t i = 0; i < line.size();) {
        const auto byte = static_cast<unsigned char>(line[i]);
        if (byte == '\t' || (byte >= 0x20 && byte < 0x7f)) {
            out += char(byte);
            ++i;
            continue;
        }
        // A well-formed UTF-8 sequence of a character past the C1 controls (U+0080 to U+009F, which
        // terminals read as escapes) stays as it is.
        size_t length = byte >= 0xc2 && byte <= 0xdf   ? 2
                        : byte >= 0xe0 && byte <= 0xef ? 3
                        : byte >= 0xf0 && byte <= 0xf4 ? 4
                                                       : 0;
        bool whole = length != 0 && i + length <= line.size();
        for (size_t k = 1; whole && k < length; ++k)
            whole = (static_cast<unsigned char>(line[i + k]) & 0xc0) == 0x80;
        if (whole) {
            const auto second = static_cast<unsigned char>(line[i + 1]);
            const bool c1 = byte == 0xc2 && second < 0xa0;
            const bool overlong = (byte == 0xe0 && second < 0xa0) || (byte == 0xf0 && second < 0x90);
            const bool surrogate = byte == 0xed && second >= 0xa0;
            const bool beyond = byte == 0xf4 && second >= 0x90;
            whole = !c1 && !overlong && !surrogate && !beyond;
        }
        if (!whole) {
            escape(byte);
            ++i;
            continue;
        }
        out.append(line.substr(i, length));
        i += length;
    }
    return out;
}

namespace {

// Reads a child's error channel until every writer has closed it, and writes it on the
// application's standard error line by line, escaped: a child never writes on a terminal of the
// user's. A line longer than the buffer is passed on in pieces.
void passOnErrors(int fd) {
    std::thread([fd] {
        std::string pending;
        char buffer[4096];
        const auto flush = [&pending](size_t end) {
            const std::string line = escapedForLog(std::string_view(pending).substr(0, end)) + "\n";
            for (size_t at = 0; at < line.size();) {
                const ssize_t written = ::write(STDERR_FILENO, line.data() + at, line.size() - at);
                if (written < 0 && errno == EINTR)
                    continue;
                if (written <= 0)
                    break;
                at += size_t(written);
            }
            pending.erase(0, std::min(pending.size(), end + 1));
        };
        while (true) {
            const ssize_t got = ::read(fd, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            pending.append(buffer, size_t(got));
            for (size_t end; (end = pending.find('\n')) != std::string::npos;)
                flush(end);
            if (pending.size() >= sizeof buffer)
                flush(pending.size());
        }
        if (!pending.empty())
            flush(pending.size());
        ::close(fd);
    }).detach();
}

} // namespace

std::optional<SandboxedChild> startSandboxed(const Sandbox& sandbox, const SandboxedStart& start) {
    int input[2], output[2], error[2] = {-1, -1};
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, input) != 0)
        return std::nullopt;
    const auto closeAll = [&] {
        for (int fd : {input[0], input[1], output[0], output[1], error[0], error[1]})
            if (fd >= 0)
                ::close(fd);
    };
    output[0] = output[1] = -1;
    // The error channel is a pipe in every case: the application's own standard error may be the
    // user's terminal.
    if (::pipe2(output, O_CLOEXEC) != 0 || ::pipe2(error, O_CLOEXEC) != 0) {
        closeAll();
        return std::nullopt;
    }
    std::vector<QByteArray> texts{QFile::encodeName(start.program)};
    for (const QString& a : start.arguments)
        texts.push_back(QFile::encodeName(a));
    std::vector<char*> argv;
    for (QByteArray& t : texts)
        argv.push_back(t.data());
    argv.push_back(nullptr);
    std::vector<QByteArray> variables;
    for (const QString& v : start.environment)
        variables.push_back(v.toLocal8Bit());
    std::vector<char*> envp;
    for (QByteArray& v : variables)
        envp.push_back(v.data());
    envp.push_back(nullptr);
    const char* uncontained = start.uncontained;
    const size_t uncontainedSize = uncontained ? std::char_traits<char>::length(uncontained) : 0;

    const pid_t pid = ::fork();
    if (pid == 0) {
        // Between fork and exec of a threaded program: only async-signal-safe calls.
        ::dup2(input[1], STDIN_FILENO);
        ::dup2(output[1], STDOUT_FILENO);
        ::dup2(error[1], STDERR_FILENO);
        ::syscall(SYS_close_range, 3U, ~0U, 0U);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        struct sigaction plain {};
        plain.sa_handler = SIG_DFL;
        ::sigaction(SIGPIPE, &plain, nullptr);
        if (start.niceness != 0)
            ::setpriority(PRIO_PROCESS, 0, start.niceness);
        if (!sandbox.enter() && uncontainedSize)
            (void)!::write(STDERR_FILENO, uncontained, uncontainedSize);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    const int forkError = errno;
    ::close(input[1]);
    ::close(output[1]);
    ::close(error[1]);
    if (pid < 0) {
        ::close(input[0]);
        ::close(output[0]);
        ::close(error[0]);
        qWarning("corvella: %s cannot be started: %s", argv[0], strerror(forkError));
        return std::nullopt;
    }
    ::fcntl(input[0], F_SETFL, ::fcntl(input[0], F_GETFL) | O_NONBLOCK);
    if (start.errorChannel)
        return SandboxedChild{pid, input[0], output[0], error[0]};
    passOnErrors(error[0]);
    return SandboxedChild{pid, input[0], output[0], -1};
}

} // namespace corvella::app::children
