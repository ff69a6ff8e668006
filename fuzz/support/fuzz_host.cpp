/*
 * Builds one host on a session's first call and hands the same one back until the session ends;
 * the setUp of a later call in that session is not used. The host's tables are imported before its
 * phases run.
 */
#include "fuzz_host.h"

#include "fuzz_support.h"

#include <cstdlib>

namespace fuzz {

host::Host& embeddedHost(const HostSetUp& setUp) {
    // Never destroyed at exit, after the host's own tables: only by the
    // replay test's tear-down.
    static host::Host* embedded = nullptr;
    // The set-up may hold setUp by reference because it runs within this call; beforeGone is
    // copied since the tear-down runs later.
    perSession(
        &embedded,
        [&setUp] {
            embedded = new host::Host(setUp.settings);
            PISetHostValues(embedded->addTestExtension(setUp.extension), embedded->coreTable(), HINSTANCE(0),
                            embedded->mainWindow());
            if (!setUp.imports || !PIImportTables(setUp.imports))
                std::abort();
            if (setUp.beforePhases)
                setUp.beforePhases(*embedded);
            embedded->runPhases();
            if (setUp.afterPhases)
                setUp.afterPhases(*embedded);
        },
        [beforeGone = setUp.beforeGone] {
            if (beforeGone)
                beforeGone();
            delete embedded;
            embedded = nullptr;
        });
    return *embedded;
}

} // namespace fuzz
