// The sanitizers' defaults for the application's programs in the sanitizer build, where the engine
// they load is instrumented and their own code and Qt's are not. Qt, fontconfig and the graphics
// stack keep allocations to the end of a process by design, which the leak check would report as
// leaks; the web engine deletes some of its own objects through a base of another size. Neither is
// this program's to mend. The engine's own suites keep every check. Freed memory is overwritten
// (its first 4 KiB): the application's code often hands a reference to Qt, whose code is not
// instrumented, and a freed string read there would otherwise still hold its old contents and pass
// unseen; overwritten, its pointer faults where it is read, and the address sanitizer reports that
// with its stack. Weak, so that one program that happens to get this file twice still links; the
// program's definition is found before the runtime's own.
extern "C" __attribute__((weak, visibility("default"), used)) const char* __asan_default_options()
{
    return "detect_leaks=0:new_delete_type_mismatch=0:alloc_dealloc_mismatch=0:max_free_fill_size=4096";
}
