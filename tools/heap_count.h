// The process's calls of operator new, counted by the tour's replacement of it.
#pragma once

// Every call so far, from any code in the process that allocates with operator new.
unsigned long HeapAllocations();
// False in a sanitizer build, whose runtime keeps operator new for itself: nothing is counted.
bool HeapAllocationsCounted();
