#include "platform/Folders.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace corvella::app;

namespace {

// Where the program looks for corvella-pdf and corvella-llama: the installed layout
// (<prefix>/bin beside <prefix>/libexec/corvella) and a build tree (the helpers beside the program).
TEST(HelperDirectory, InstalledOrBesideTheProgram) {
    const struct {
        const char* name;
        const char* program;              // the program's folder, under the scratch root
        std::vector<const char*> folders; // made under the root
        const char* file;                 // made under the root, where not empty
        const char* expected;             // under the root
    } cases[] = {
        {"installed", "usr/bin", {"usr/bin", "usr/libexec/corvella"}, "", "usr/libexec/corvella"},
        {"installed under a prefix with spaces",
         "opt/a b/bin",
         {"opt/a b/bin", "opt/a b/libexec/corvella"},
         "",
         "opt/a b/libexec/corvella"},
        {"build tree", "build/program/Corvella", {"build/program/Corvella"}, "", "build/program/Corvella"},
        {"a prefix with another program's libexec",
         "usr/bin",
         {"usr/bin", "usr/libexec/other"},
         "",
         "usr/bin"},
        {"libexec/corvella a file, not a folder",
         "usr/bin",
         {"usr/bin", "usr/libexec"},
         "usr/libexec/corvella",
         "usr/bin"},
    };
    for (const auto& c : cases) {
        QTemporaryDir root;
        ASSERT_TRUE(root.isValid());
        for (const char* folder : c.folders)
            ASSERT_TRUE(QDir(root.path()).mkpath(QString::fromUtf8(folder))) << c.name;
        if (*c.file) {
            QFile file(root.filePath(QString::fromUtf8(c.file)));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << c.name;
        }
        EXPECT_EQ(folders::helperDirectory(root.filePath(QString::fromUtf8(c.program))).toStdString(),
                  root.filePath(QString::fromUtf8(c.expected)).toStdString())
            << c.name;
    }
    // A program whose folder Qt could not tell keeps looking nowhere.
    EXPECT_TRUE(folders::helperDirectory(QString()).isEmpty());
}

} // namespace
