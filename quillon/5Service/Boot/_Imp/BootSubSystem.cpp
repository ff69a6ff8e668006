/*
 * Supplies the default behaviour of a sub-system and the two halves of its start, which the
 * manager calls in order: startDependencies, then startInternal. The first goes back into the
 * manager for each listed id, so a whole dependency tree is started depth first.
 */
#include "Boot/BootSubSystem.h"
#include "Boot/BootSubSystemManager.h"

#include "Log/Log.h"

#include <sstream>

namespace Boot {

namespace {

QLN_LOG_FUNCTION(logLog, "SubSystem", SevLog)
QLN_LOG_FUNCTION(logError, "SubSystem", SevError)

} // namespace

SubSystem::SubSystem(const char* name) : m_Name(name), flags_(0) {}

SubSystem::~SubSystem() = default;

const char* SubSystem::getDependencies() {
    return "";
}

void SubSystem::reserved1() {}
void SubSystem::reserved2() {}
void SubSystem::reserved3() {}
void SubSystem::reserved4() {}

// "A,B" starts A completely before B. The default empty list yields no token, so nothing is
// requested.
void SubSystem::startDependencies() {
    std::istringstream iss(getDependencies());
    std::string id;
    // Tokens stand as written: an empty one between commas is an id too.
    while (std::getline(iss, id, ','))
        SubSystemManager::getRecursive(id, 1);
}

// Failures of the library's own exception type are logged and rethrown as XExcBoot with the
// original message as the reason; other exceptions pass through unchanged.
void SubSystem::startInternal() {
    try {
        start();
    } catch (const Error::CException& e) {
        flags_ |= fNotStarted;
        if (!Log::targetsSevError().empty()) {
            const Error::CSourceLocation& at = e.getData().location;
            const std::wstring text = e.getData().message.getText(true);
            logError(at.file, at.line, at.function, at.date, at.time, text.c_str());
        }
        throw XExcBoot(QLN_HERE("Boot::SubSystem::startInternal"), Error::msgCouldNot,
                       Strings::chain("process", "start")("type", "sub-system")("key", m_Name)(
                           "reason", e.getData().message));
    }
    logLog(QLN_HERE("Boot::SubSystem::startInternal"), L"Started sub system \"@(m_Name)\"",
           Strings::chain(QLN_P(m_Name)));
}

} // namespace Boot
