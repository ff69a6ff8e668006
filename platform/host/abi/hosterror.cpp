/*
 * Remembers, per thread, the code of the last HostError built from one; 0 until the first.
 */
#include "HostErrors.h"

namespace {
thread_local ASErrorCode lastRaised = 0;
}

HostError::HostError(ASErrorCode c) : code(c) { lastRaised = c; }

HostError::HostError(ASErrorCode c, std::string d) : code(c), detail(std::move(d)) { lastRaised = c; }

HostError::~HostError() = default;

extern "C" ASErrorCode HostErrorLastRaised(void) { return lastRaised; }
