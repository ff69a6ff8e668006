#pragma once
// Pellkit's start inside the ZNT framework's handshake: its names in the
// preferences, the temp folder, the handlers of events 11 and 12 and the
// idle procedure.
namespace Pellkit {

bool initBatchTools();

} // namespace Pellkit
