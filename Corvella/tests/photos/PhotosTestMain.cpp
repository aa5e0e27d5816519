// Pictures of people and accounts, one program: its first argument names the class to run, or
// "rules" for the rules', the stores' and the contact list's classes (support/TestClasses.h).

#include "tests/support/TestClasses.h"

int runPhotoStoresTests(int argc, char** argv);
int runPhotoCachesTests(int argc, char** argv);
int runPhotoViewsTests(int argc, char** argv);

int main(int argc, char** argv) {
    return corvella::app::test::runTestClasses(argc, argv,
                                               {{"rules", runPhotoStoresTests},
                                                {"PhotoCachesTest", runPhotoCachesTests},
                                                {"PhotoViewsTest", runPhotoViewsTests}});
}
