/*
 * Ties the enquiry and job functions to the exported slave table.
 */
#include "QlnPlugin/QlnBatch.h"
#include "QlnPlugin/QlnSlave.h"

namespace QlnPlugin {

bool exportQlnHFT() {
    exportSlaveHFT("VELT_Quillon", "Quillon", &CommandDescriptorFn, &QlnCommandFn);
    return true;
}

} // namespace QlnPlugin
