#pragma once
// The ZNT test plug-ins (ZntApp.api as Ferrow builds the frame, ZntPell.api
// as Pellkit does) loaded by an embedded host whose test extension serves
// "ZNTTEST_Control", so that each test runs its own set-up hook.
#include <gtest/gtest.h>
#include <winsi/standin.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "PIHeaders.h"
#include "ZntTestControl.h"
#include "host.h"

namespace zntapp {

// The set-up hook of the next load; answers the hook's answer.
extern std::function<bool(const ZntTestApi*)> gSetup;
// The operations each build handed over, by build name.
extern std::map<std::string, const ZntTestApi*> gApis;

std::string moduleFolder(); // the build's folder of modules and language libraries
// A folder holding only the module (no language library beside it).
std::string bareModuleFolder(const std::string& build);

class AppTest : public ::testing::Test {
protected:
    void start(host::Settings s = {}, const std::vector<std::string>& builds = {"ZntApp"},
               const std::string& folder = moduleFolder());
    void TearDown() override;

    const ZntTestApi& api(const std::string& build = "ZntApp") const;
    host::PluginState state(const std::string& build = "ZntApp") const;
    // Journal lines that begin with the text ("AcroView 45 ").
    size_t journalCount(const std::string& start) const;
    std::vector<std::string> fileMenuTitles() const;
    bool logged(const std::string& part) const;

    std::unique_ptr<host::Host> h;
    ExtensionID ext = 0;
};

} // namespace zntapp
