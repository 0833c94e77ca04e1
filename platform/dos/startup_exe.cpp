// The C++ start of MORVANE.EXE, called by the start-up code.
#include "installer/installer.h"
#include "platform/heap.h"
#include "platform/platform.h"

extern "C" int dosProgramStart()
{
    heap::initialize(platform::installHeapBegin(), platform::heapAreaEnd());
    return morvaneMain();
}
