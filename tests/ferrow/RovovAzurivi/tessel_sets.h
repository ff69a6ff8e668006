#pragma once
// Tessel's options file for the tests with the other slaves: the stored set
// "Turn over" of the rotate command (180 degrees), written as Tessel's own
// dialogs save it, which the master's enquiry reads.
#include "cabinets.h"

#include <memory>
#include <string>

namespace ferrowtest {

inline std::string tesselOptionsWithTurnOver() {
    using namespace host::batch;
    auto cab = [](CabData data) {
        CabValue v;
        v.type = cabCab;
        v.cab = std::make_shared<CabData>(std::move(data));
        return v;
    };
    CabValue version;
    version.type = cabText;
    version.units = u"Version 1.0";
    CabValue angle;
    angle.type = cabInt;
    angle.i = 180;
    const CabData options = {{"VeltraAcrobat5CommandOptionsVersion", version},
                             {"RotatePages", cab({{"TurnX20over", cab({{"Angle", angle}})}})}};
    return serialize(options);
}

} // namespace ferrowtest
