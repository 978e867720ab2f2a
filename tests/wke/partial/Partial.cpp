// A web-view runtime that offers only two of its functions.
extern "C" {
__attribute__((visibility("default"))) void wkeInitializeEx(const void*) {}
__attribute__((visibility("default"))) void wkeShutdown(void) {}
}
