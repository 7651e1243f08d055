// Sanitizer builds only. LeakSanitizer scans the data of the libraries still
// loaded when the process ends: memory that a library unloaded earlier kept
// in its own globals reads as leaked, and its stack can no longer be named
// (GLFW unloads the GL driver on each terminate; Mesa's driver keeps a few
// blocks so). Here no library is unloaded, so such memory stays reachable
// and any real leak inside a library shows its functions.
extern "C" int dlclose(void*) { return 0; }
