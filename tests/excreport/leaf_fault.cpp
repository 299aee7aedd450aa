// A function that sets up no frame of its own: this file is built without frame pointers, so the store
// below is the whole function and the stack pointer still points at its return address when it faults.
extern const int LeafStoreLine;

// The undefined-behaviour checker would stop the child before the store; the store itself is the point.
__attribute__((noinline, no_sanitize("null"))) void LeafNullStore(volatile int* p)
{
    *p = 7;
}
const int LeafStoreLine = __LINE__ - 2;
