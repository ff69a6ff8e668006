// A code module for the module-table tests: one exported entry, one hidden.
extern "C" __attribute__((visibility("default"))) int PlugInMain(int x) { return x + 1; }
extern "C" int probeHidden(int x) { return x - 1; }
