// A shared library of the crash tests, built twice: with the debug information of the build step appended
// and without it. Its function faults inside the library.
extern "C" {

// The undefined-behaviour checker would stop the child before the store; the store itself is the point.
__attribute__((visibility("default"), noinline, no_sanitize("null"))) void FaultInLibrary(volatile int* p)
{
    *p = 11;
}
__attribute__((visibility("default"))) extern const int FaultInLibraryLine = __LINE__ - 2;

}
