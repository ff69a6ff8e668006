#pragma once
// A small router of the batch protocol for the slaves' tests: a test
// extension serving "VELT_BPRouter" in an embedded host. It keeps every
// message addressed to its master identity and forwards everything else to
// the party named as receiver, as Ferrow's router does.
#include "PIHeaders.h"

#include "BatchProtocol.h"

#include <string>
#include <vector>

namespace bptest {

struct CRouterMessage {
    int32_t code = 0;
    std::string path;                // BPRESULTFILE
    BatchProtocol::SlaveResult result{}; // BPJOBDONE, BPJOBFAILED
    BatchProtocol::SlaveIdentity sender{};
};

class CTestRouter {
public:
    // Exports the router HFT from a new test extension of the current host.
    void install();

    // Sends a message to the connected slave through the router's own entry.
    int32_t send(int32_t code, void* data);
    int32_t sendTo(const BatchProtocol::SlaveIdentity& receiver, int32_t code, void* data);

    const std::vector<CRouterMessage>& messages() const;
    std::vector<int32_t> codes() const;
    void clear();
    // The slave that connected, when one did.
    bool connected() const;
    const BatchProtocol::SlaveIdentity& slave() const;
    const BatchProtocol::SlaveIdentity& master() const;
};

// Reads the texts of a block of name slots (128 bytes, or 32 in the older
// info form) and frees it (the master's part).
std::vector<std::string> takeTextBlock(BatchProtocol::GlobalBlock& block,
                                       size_t slot = BatchProtocol::kWideNameSlot);
std::vector<std::string> takeCodeBlock(BatchProtocol::GlobalBlock& block);

// A job of the 1544-byte form.
BatchProtocol::SlaveJob makeJob(const std::string& command, const std::string& parameter, const std::string& file);

} // namespace bptest
