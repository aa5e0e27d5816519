// The model's operations, the sign-ins and the welcome views through the real engine, one program: its first
// argument names the class to run (support/TestClasses.h).

#include "tests/support/TestClasses.h"

int runEndToEndTests(int argc, char** argv);
int runConnectEndToEndTests(int argc, char** argv);
int runConnectViewsEndToEndTests(int argc, char** argv);
int runBrowserConnectEndToEndTests(int argc, char** argv);

int main(int argc, char** argv) {
    return corvella::app::test::runTestClasses(
        argc, argv,
        {{"EndToEndTest", runEndToEndTests},
         {"ConnectEndToEndTest", runConnectEndToEndTests},
         {"ConnectViewsEndToEndTest", runConnectViewsEndToEndTests},
         {"BrowserConnectEndToEndTest", runBrowserConnectEndToEndTests}});
}
