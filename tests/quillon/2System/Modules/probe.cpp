// A module with nothing in it but its entry point, loaded by the module-path tests.
extern "C" __attribute__((visibility("default"))) int PlugInMain() { return 0; }
