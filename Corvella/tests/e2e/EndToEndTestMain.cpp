// The end-to-end classes of the application's folders: the model, the views and the sign-ins through the real
// engine (its test variant) to Dovecot and aiosmtpd on loopback, one program: its first argument names the
// class to run (support/TestClasses.h).

#include "tests/support/TestClasses.h"

#include <QQmlExtensionPlugin>
#include <QtPlugin>

// The views' QML module, once for the program's classes.
Q_IMPORT_QML_PLUGIN(CorvellaPlugin)

int runEndToEndTests(int argc, char** argv);
int runConnectEndToEndTests(int argc, char** argv);
int runConnectViewsEndToEndTests(int argc, char** argv);
int runBrowserConnectEndToEndTests(int argc, char** argv);
int runInboxEndToEndTests(int argc, char** argv);
int runNewMailEndToEndTests(int argc, char** argv);
int runReplyEndToEndTests(int argc, char** argv);
int runAgendaEndToEndTests(int argc, char** argv);
int runTaskEndToEndTests(int argc, char** argv);
int runAssistantEndToEndTests(int argc, char** argv);
int runBillEndToEndTests(int argc, char** argv);
int runTurnEndToEndTests(int argc, char** argv);
int runPaletteEndToEndTests(int argc, char** argv);
int runCodeCardEndToEndTests(int argc, char** argv);

int main(int argc, char** argv) {
    return corvella::app::test::runTestClasses(
        argc, argv,
        {{"EndToEndTest", runEndToEndTests},
         {"ConnectEndToEndTest", runConnectEndToEndTests},
         {"ConnectViewsEndToEndTest", runConnectViewsEndToEndTests},
         {"BrowserConnectEndToEndTest", runBrowserConnectEndToEndTests},
         {"InboxEndToEndTest", runInboxEndToEndTests},
         {"NewMailEndToEndTest", runNewMailEndToEndTests},
         {"ReplyEndToEndTest", runReplyEndToEndTests},
         {"AgendaEndToEndTest", runAgendaEndToEndTests},
         {"TaskEndToEndTest", runTaskEndToEndTests},
         {"AssistantEndToEndTest", runAssistantEndToEndTests},
         {"BillEndToEndTest", runBillEndToEndTests},
         {"TurnEndToEndTest", runTurnEndToEndTests},
         {"PaletteEndToEndTest", runPaletteEndToEndTests},
         {"CodeCardEndToEndTest", runCodeCardEndToEndTests}});
}
