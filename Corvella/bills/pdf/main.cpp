// corvella-pdf: reads one bill PDF for Corvella. One JSON request on standard input
// ({"path", "password", "recognize"}), one JSON answer on standard output
// ({"outcome": "text" | "locked" | "unreadable", "text"}). The password comes on standard input so it
// never shows on a command line. A request {"path", "page", "scale", "password"} asks instead for one page as a
// PNG, which comes back inside the JSON answer, since the program writes no file.
//
// The program limits itself before it opens anything: a malformed PDF may make poppler allocate
// without end or loop, and whatever happens here must end within bounds and leave Corvella running.

#include "bills/pdf/PdfText.h"

#include <cstdlib>
#include <iostream>
#include <iterator>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

namespace {

void limit(int resource, rlim_t value) {
    const rlimit bounds{value, value};
    setrlimit(resource, &bounds);
}

} // namespace

#ifdef CORVELLA_PDF_SANITIZED
// The sanitizers' shadow memory rules out the limit on the address space below: in those builds the
// sanitizers hold the program to the same gigabyte themselves, and end it by a signal as the limit
// would.
//
// Inside Corvella's sandbox the program is the first process of a PID namespace of its own, under a
// system-call filter that refuses ptrace: the leak check, which stops the process's threads through a
// tracer of its own at exit, would hang there and then fault after every answer. So the check is made
// where the program is started directly (its own suites), and left out inside the sandbox.
extern "C" const char* __asan_default_options() {
    return getpid() == 1 ? "hard_rss_limit_mb=1024:abort_on_error=1:detect_leaks=0"
                         : "hard_rss_limit_mb=1024:abort_on_error=1";
}

// Corvella starts the program with an empty environment, so the leak check's suppressions come with
// it: fontconfig keeps its configuration for the life of the process (poppler asks it for fonts), and
// the check would end every reading with that one allocation at exit. Nothing of ours is suppressed.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}
#endif

int main(int, char** argv) {
    // Tesseract on one thread: readings run one at a time and each should take one core. OpenMP reads
    // this when the library loads, before main, so the program starts itself again with it set.
    const char* threads = std::getenv("OMP_THREAD_LIMIT");
    if (!threads || std::string(threads) != "1") {
        setenv("OMP_THREAD_LIMIT", "1", 1);
        execv("/proc/self/exe", argv);
        // Going on without it only costs time.
    }
#ifndef CORVELLA_PDF_SANITIZED
    // 1 GiB of address space; the sanitizers' shadow memory needs far more, so those builds skip it.
    limit(RLIMIT_AS, rlim_t(1) << 30);
#endif
    limit(RLIMIT_CPU, 120);
    limit(RLIMIT_CORE, 0);
    // It writes no file at all.
    limit(RLIMIT_FSIZE, 0);

    const std::string request((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
    std::cout << corvella::pdf::answerRequest(request);
    std::cout.flush();
    return std::cout ? 0 : 1;
}
