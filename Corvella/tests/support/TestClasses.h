#pragma once

// One test program for several Qt Test classes: each class keeps the main it had as a program of its
// own (its application object, zone and locale), as a function the program's main names. Compiled
// together, the classes of a folder share one pass over Qt's headers and QtTest's templates, and
// one link.
//
//   program <Class> [QtTest arguments]  runs that class alone, the arguments (function names, -o,
//                                       -functions ...) passed on to QTest::qExec as they were;
//   program [QtTest arguments]          runs every class, each in a process of its own as it would
//                                       run alone, with the same arguments; the failures add up.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <spawn.h>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace corvella::app::test {

struct TestClass {
    const char* name;
    int (*run)(int argc, char** argv);
};

inline int runTestClasses(int argc, char** argv, std::initializer_list<TestClass> classes) {
    if (argc > 1)
        for (const TestClass& test : classes)
            if (std::strcmp(argv[1], test.name) == 0) {
                std::vector<char*> rest{argv[0]};
                rest.insert(rest.end(), argv + 2, argv + argc);
                rest.push_back(nullptr);
                return test.run(static_cast<int>(rest.size()) - 1, rest.data());
            }
    // A class makes its own application object, which a process has once: each runs in a child.
    int failures = 0;
    for (const TestClass& test : classes) {
        std::vector<char*> args{argv[0], const_cast<char*>(test.name)};
        args.insert(args.end(), argv + 1, argv + argc);
        args.push_back(nullptr);
        pid_t child = 0;
        if (posix_spawn(&child, "/proc/self/exe", nullptr, nullptr, args.data(), environ) != 0) {
            std::fprintf(stderr, "%s: could not start %s\n", argv[0], test.name);
            ++failures;
            continue;
        }
        int status = 0;
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        failures += WIFEXITED(status) ? WEXITSTATUS(status) : 1;
    }
    return failures;
}

} // namespace corvella::app::test

// QTEST_MAIN and QTEST_GUILESS_MAIN for a class of such a program: the same application object and
// set-up, in a function of the given name instead of main.
#define CORVELLA_QTEST_MAIN(function, TestObject)                                                            \
    int function(int argc, char* argv[]) {                                                                   \
        QT_PREPEND_NAMESPACE(QTest::Internal::callInitMain)<TestObject>();                                   \
        QTEST_MAIN_SETUP()                                                                                   \
        TestObject tc;                                                                                       \
        QTEST_SET_MAIN_SOURCE_PATH                                                                           \
        return QTest::qExec(&tc, argc, argv);                                                                \
    }
#define CORVELLA_QTEST_GUILESS_MAIN(function, TestObject)                                                    \
    int function(int argc, char* argv[]) {                                                                   \
        QT_PREPEND_NAMESPACE(QTest::Internal::callInitMain)<TestObject>();                                   \
        QTEST_QAPP_SETUP(QCoreApplication)                                                                   \
        TestObject tc;                                                                                       \
        QTEST_SET_MAIN_SOURCE_PATH                                                                           \
        return QTest::qExec(&tc, argc, argv);                                                                \
    }
