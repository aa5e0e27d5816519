// The composer's Qt Test classes over the scripted engine, one program: its first argument names
// the class to run (support/TestClasses.h).

#include "tests/support/TestClasses.h"

#include <QQmlExtensionPlugin>
#include <QtPlugin>

// The views' QML module, once for the program's classes.
Q_IMPORT_QML_PLUGIN(CorvellaPlugin)

int runComposerStateTests(int argc, char** argv);
int runRichTextTests(int argc, char** argv);
int runNewMailStateTests(int argc, char** argv);
int runReplyComposerViewTests(int argc, char** argv);
int runNewMailViewTests(int argc, char** argv);
int runRemoteDraftsMenuViewTests(int argc, char** argv);

int main(int argc, char** argv) {
    return corvella::app::test::runTestClasses(argc, argv,
                                               {{"ComposerState", runComposerStateTests},
                                                {"RichTextTest", runRichTextTests},
                                                {"NewMailStateTest", runNewMailStateTests},
                                                {"ReplyComposerView", runReplyComposerViewTests},
                                                {"NewMailViewTest", runNewMailViewTests},
                                                {"RemoteDraftsMenuViewTest", runRemoteDraftsMenuViewTests}});
}
