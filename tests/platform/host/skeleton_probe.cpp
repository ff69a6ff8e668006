// A tiny plug-in: answers the host version it was given, plus one.
extern "C" __attribute__((visibility("default"))) int PlugInMain(int hostVersion) {
    return hostVersion + 1;
}

// Not part of the module's interface: must stay hidden.
extern "C" __attribute__((visibility("default"))) int probeInternal() { return 42; }
