#pragma once
// The host's batch commands (AVCommand): handlers with a parameter schema,
// the configuration "UIPolicy", properties, the command's own dialog through
// the UI driver, execution on the active document; the special folders of
// the batch sequences (AcroView 335) and the sequence files.
#include "cabinets.h"
#include "host.h"

#include <functional>
#include <string>
#include <vector>

namespace host::batch {

struct ParamSpec {
    std::string name;
    CabType type;      // cabText, cabBool, cabInt, cabString or cabAtom
    CabValue fallback; // the handler's default
    // For ints, strings and atoms: a value outside answers 4.
    std::function<bool(const CabValue&)> valid;
};

struct Handler {
    std::string name;
    std::string title;
    std::vector<ParamSpec> params;
    bool testOnly = false;
    // 2 done, 3 cancelled, 4 error; pddoc is the active document.
    std::function<ASInt32(uint32_t pddoc, const CabData& params, bool& changed)> run;
};

// Every handler in table order (the test ones only with --test-commands).
const std::vector<Handler>& handlers();
const Handler* findHandler(const std::string& name, bool withTestCommands);

// The batch sequences folder of a category (1 application, 0 user), Windows form.
std::string sequencesFolder(const Settings& s, ASInt32 category);
// A sequence file's cabinet naming the handlers in order.
CabData sequenceOf(const std::vector<std::string>& handlerNames);

void installCommandEntries(Host& h);
void logLeftoverCommands();
size_t liveCommands();

} // namespace host::batch
