// The PostScript calculator of type 4 functions: the input is the program
// text (without its outer braces), run on a stack of two numbers.
#include "ContentsStreamAnalyse/PSCalculator.h"

#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::setUpOnce();
    std::vector<CPSCalcOperand> stack(2);
    stack[0].value = 0.25;
    stack[1].value = 1.0;
    runPSCalcProgram(std::string(reinterpret_cast<const char*>(data), size), stack);
    return 0;
}
