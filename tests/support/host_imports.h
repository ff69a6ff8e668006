#pragma once
// The import sets that tests of code running on an embedded host share, and
// the start of a test's own extension there:
//     ASSERT_TRUE(testsupport::startTestExtension(*h, "X", testsupport::kImportsAll));
#include <PIMain.h>

#include "host.h"

#include <string>

namespace testsupport {

// What any plug-in needs: atoms, memory, callbacks, alerts.
inline const PIImportRec kImportsBasic[] = {
    PI_IMPORT(Core, 0x40000),
    PI_IMPORT(AcroSupport, 0x50000),
    PI_IMPORT(AcroView, 0x50000),
    PI_IMPORT_END,
};

// Documents and texts on any host from 5.0 on.
inline const PIImportRec kImportsDocuments[] = {
    PI_IMPORT(Core, 0x40000),    PI_IMPORT(AcroSupport, 0x50000), PI_IMPORT(ASExtra, 0x50000),
    PI_IMPORT(AcroView, 0x50000), PI_IMPORT(PDModel, 0x50000),     PI_IMPORT_END,
};

// Every served table a plug-in calls: documents, Cos, the optimizer, colour
// profiles and scripts (a host from 8.0 on).
inline const PIImportRec kImportsAll[] = {
    PI_IMPORT(Core, 0x40000),
    PI_IMPORT(AcroSupport, 0x60000),
    PI_IMPORT(ASExtra, 0x60000),
    PI_IMPORT(AcroView, 0x60000),
    PI_IMPORT(AcroViewUserInterface, 0x60000),
    PI_IMPORT(AcroColor, 0x80000),
    PI_IMPORT(ES, 0x100),
    PI_IMPORT(PDModel, 0x60000),
    PI_IMPORT(Cos, 0x60000),
    PI_IMPORT_END,
};

// Adds the test extension `name` to the host, gives it the host's values as
// a plug-in's glue gets them and imports the tables; false when a required
// one is missing.
inline bool startTestExtension(host::Host& h, const std::string& name, const PIImportRec* imports,
                               ExtensionID* ext = nullptr) {
    const ExtensionID id = h.addTestExtension(name);
    if (ext)
        *ext = id;
    PISetHostValues(id, h.coreTable(), HINSTANCE(0), h.mainWindow());
    return PIImportTables(imports);
}

} // namespace testsupport
