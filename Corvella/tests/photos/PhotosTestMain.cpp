// The picture caches and the picture views, one program: its first argument names the class to run
// (support/TestClasses.h).

#include "tests/support/TestClasses.h"

int runPhotoCachesTests(int argc, char** argv);
int runPhotoViewsTests(int argc, char** argv);

int main(int argc, char** argv) {
    return corvella::app::test::runTestClasses(
        argc, argv, {{"PhotoCachesTest", runPhotoCachesTests}, {"PhotoViewsTest", runPhotoViewsTests}});
}
