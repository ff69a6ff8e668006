// The pieces the engine start runs: the job list, the start-up report and
// the state machine. Each is filled in here as it is built.
#include "BPEngine.h"

BPEngineParts BPDefaultEngineParts() {
    BPEngineParts parts;
    return parts;
}
