// The PDF model's inner loops: a PostScript calculator program, calculator
// and sampled functions evaluated (figures per evaluation; the report gives
// the time of 1,000,000), and colour spaces parsed from Cos objects.
#include "PIHeaders.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "bench_support.h"
#include "ContentsStreamAnalyse/PDFColorSpace.h"
#include "ContentsStreamAnalyse/PDFFunction.h"
#include "ContentsStreamAnalyse/PSCalculator.h"
#include "documents.h"
#include "host.h"

namespace {

// The row of nulls closes the table, which is passed on without a length.
const PIImportRec kImports[] = {
    {"Core", &gCoreHFT, 0x40000, &gCoreHFTVersion, true},
    {"AcroSupport", &gAcroSupportHFT, 0x50000, &gAcroSupportHFTVersion, true},
    {"ASExtra", &gASExtraHFT, 0x50000, &gASExtraHFTVersion, true},
    {"AcroView", &gAcroViewHFT, 0x50000, &gAcroViewHFTVersion, true},
    {"PDModel", &gPDModelHFT, 0x50000, &gPDModelHFTVersion, true},
    {"Cos", &gCosHFT, 0x50000, &gCosHFTVersion, true},
    {nullptr, nullptr, 0, nullptr, false},
};

// An embedded host with one new document, as the model's tests have it.
struct EmbeddedHost {
    // Owns the host; `d` is the Cos document in which the helpers below create their objects, so
    // neither it nor those objects may be used once this struct is gone.
    std::unique_ptr<host::Host> h;
    CosDoc d = 0;
    EmbeddedHost() {
        benchsupport::freshStandIn();
        h = std::make_unique<host::Host>(host::Settings{});
        PISetHostValues(h->addTestExtension("Quillon"), h->coreTable(), HINSTANCE(0), h->mainWindow());
        // The tables have to be filled before the first document call below. If this throws, the
        // destructor of EmbeddedHost does not run, but the member `h` still releases the host.
        if (!PIImportTables(kImports))
            throw std::runtime_error("host tables not imported");
        d = PDDocGetCosDoc(hostpdf::pdDocCreate());
    }
    ~EmbeddedHost() {
        // Documents are closed while their host still exists; the reverse order would close them
        // without one.
        hostpdf::closeAllDocuments();
        h.reset();
    }

    // The false in these helpers makes direct objects, which live inside the array or dictionary
    // they are put into.
    CosObj real(float v) const { return CosNewFloat(d, false, v); }
    CosObj integer(int v) const { return CosNewInteger(d, false, v); }
    CosObj name(const char* n) const { return CosNewName(d, false, ASAtomFromString(n)); }
    CosObj reals(std::initializer_list<float> values) const {
        CosObj a = CosNewArray(d, false, ASInt32(values.size()));
        ASInt32 i = 0;
        for (float v : values)
            CosArrayPut(a, i++, real(v));
        return a;
    }
    CosObj array(std::initializer_list<CosObj> items) const {
        CosObj a = CosNewArray(d, false, ASInt32(items.size()));
        ASInt32 i = 0;
        for (CosObj o : items)
            CosArrayPut(a, i++, o);
        return a;
    }
    CosObj dict(std::initializer_list<std::pair<const char*, CosObj>> entries) const {
        CosObj o = CosNewDict(d, false, ASInt32(entries.size()));
        for (const auto& e : entries)
            CosDictPut(o, ASAtomFromString(e.first), e.second);
        return o;
    }
    CosObj stream(const std::string& bytes,
                  std::initializer_list<std::pair<const char*, CosObj>> entries) const {
        ASStm stm = ASMemStmRdOpen(bytes.data(), ASUns32(bytes.size()));
        // A PDF stream must be an indirect object, hence true here, unlike in the other helpers.
        // The source is taken from offset 0 to its end (length -1) and not encoded, so the
        // dictionary needs no filter.
        CosObj s = CosNewStream(d, true, stm, 0, false, dict(entries), CosNewNull(), -1);
        ASStmClose(stm);
        return s;
    }
    // Gives n pairs of 0 and 1, so 2 becomes [0 1 0 1]; it serves as Range as well as Domain.
    CosObj unitDomain(int n) const {
        CosObj a = CosNewArray(d, false, 2 * n);
        for (int i = 0; i < n; ++i) {
            CosArrayPut(a, 2 * i, real(0));
            CosArrayPut(a, 2 * i + 1, real(1));
        }
        return a;
    }
    // A type 4 function from one input to four outputs (a tint to CMYK).
    CosObj tintTransform() const {
        // Each "dup ... mul exch" leaves a product below and the tint back on top. For 0.5 the
        // stack ends as 0.45, 0.2, 0.05, and then (1 - 0.5) x 0.5 = 0.25, four values for the four
        // pairs of Range.
        return stream("{ dup 0.9 mul exch dup 0.4 mul exch dup 0.1 mul exch 1 exch sub 0.5 mul }",
                      {{"FunctionType", integer(4)}, {"Domain", unitDomain(1)}, {"Range", unitDomain(4)}});
    }
    // A type 0 function of two inputs and three 8-bit outputs over 16 x 16 samples.
    CosObj sampled() const {
        // The length has to match the dictionary: 16 x 16 grid points with 3 outputs of one byte
        // make 768. The pattern wraps at 256, starting 0, 37, 74 and reaching 3 at the eighth
        // byte.
        std::string samples;
        for (int i = 0; i < 16 * 16 * 3; ++i)
            samples.push_back(char((i * 37) & 0xFF));
        return stream(samples, {{"FunctionType", integer(0)},
                                {"Domain", unitDomain(2)},
                                {"Range", unitDomain(3)},
                                {"Size", array({integer(16), integer(16)})},
                                {"BitsPerSample", integer(8)}});
    }
};

// The program of a tint transform on the calculator alone, parsed and run
// at every evaluation as the calculator does.
void BM_PSCalculatorProgram(benchmark::State& state) {
    // The same operators as in tintTransform without the braces; change both together, or the
    // calculator's figure no longer compares with that of the function. No host is needed here.
    const std::string program = "dup 0.9 mul exch dup 0.4 mul exch dup 0.1 mul exch 1 exch sub 0.5 mul";
    std::vector<CPSCalcOperand> stack;
    float x = 0;
    for (auto _ : state) {
        // Puts the stack back to the one input, dropping whatever the last run left; otherwise it
        // could grow from pass to pass.
        stack.assign(1, CPSCalcOperand{x, CPSCalcOperand::c_Number});
        x = x > 1 ? 0 : x + 0.001f;
        if (runPSCalcProgram(program, stack) != CPSCalcMachine::c_Done) {
            state.SkipWithError("the program failed");
            break;
        }
        benchmark::DoNotOptimize(stack.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_PSCalculatorProgram);

// The type 4 function is built once, before the clock runs, so the loop times its evaluation. `f`
// is declared after `host` and is therefore destroyed before the documents close.
void BM_CalculatorFunctionCompute(benchmark::State& state) {
    EmbeddedHost host;
    std::unique_ptr<CPDFFunction> f(GetPDFFunctionFromCosObj(nullptr, host.tintTransform()));
    std::vector<float> in{0.5f};
    for (auto _ : state) {
        // Sweeps the input up in steps of 0.001 and back to 0 after it has passed 1, so one value
        // per sweep lies just above the domain's upper end.
        in[0] = in[0] > 1 ? 0 : in[0] + 0.001f;
        benchmark::DoNotOptimize(f->Compute(in));
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_CalculatorFunctionCompute);

// Same pattern as the calculator benchmark, for a function that looks its result up in a table of
// samples with two inputs.
void BM_SampledFunctionCompute(benchmark::State& state) {
    EmbeddedHost host;
    std::unique_ptr<CPDFFunction> f(GetPDFFunctionFromCosObj(nullptr, host.sampled()));
    std::vector<float> in{0.25f, 0.75f};
    for (auto _ : state) {
        // The unequal steps give sweeps of about 1,430 and 910 passes, so the pairs wander over
        // the sample grid instead of following one line.
        in[0] = in[0] > 1 ? 0 : in[0] + 0.0007f;
        in[1] = in[1] > 1 ? 0 : in[1] + 0.0011f;
        benchmark::DoNotOptimize(f->Compute(in));
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_SampledFunctionCompute);

// Colour spaces of the kinds documents carry, each read from its Cos form.
void BM_ColorSpaceParse(benchmark::State& state) {
    EmbeddedHost host;
    const int kind = int(state.range(0));
    CosObj space;
    // The Cos object is built here, once and untimed; the loop below times reading it. The cases
    // match the range 0 to 3 given at registration, with 3 falling to the default.
    switch (kind) {
    case 0:
        space = host.array({host.name("CalRGB"), host.dict({{"WhitePoint", host.reals({0.9505f, 1, 1.089f})},
                                                            {"Gamma", host.reals({2.2f, 2.2f, 2.2f})}})});
        state.SetLabel("CalRGB");
        break;
    case 1:
        space = host.array(
            {host.name("Separation"), host.name("Spot"), host.name("DeviceCMYK"), host.tintTransform()});
        state.SetLabel("Separation, type 4 tint");
        break;
    case 2: {
        std::string lookup;
        // Three bytes for each of 256 entries, counting up and wrapping: entry 0 is 0, 1, 2 and
        // entry 85 is 255, 0, 1.
        for (int i = 0; i < 256 * 3; ++i)
            lookup.push_back(char(i & 0xFF));
        CosObj base =
            host.array({host.name("CalRGB"), host.dict({{"WhitePoint", host.reals({0.9505f, 1, 1.089f})}})});
        // An Indexed space states its highest index, not its number of entries, hence 255 for 256
        // colours.
        space = host.array({host.name("Indexed"), base, host.integer(255),
                            CosNewString(host.d, false, lookup.data(), ASUns32(lookup.size()))});
        state.SetLabel("Indexed, 256 colours over CalRGB");
        break;
    }
    default:
        space = host.array({host.name("DeviceN"), host.array({host.name("Cyan"), host.name("Spot")}),
                            host.name("DeviceCMYK"), host.sampled()});
        state.SetLabel("DeviceN, sampled tint");
        break;
    }
    for (auto _ : state) {
        // The parsed space is freed at the end of each pass, so the figure covers its destruction
        // too.
        std::unique_ptr<CPDFColorSpace> s(GetPDFColorSpaceFromCosObj(nullptr, space, false));
        if (!s) {
            // SkipWithError does not leave a range-based loop by itself, so the break is needed,
            // also to keep the null pointer from being used below.
            state.SkipWithError("not read");
            break;
        }
        benchmark::DoNotOptimize(s->GetNumComponents());
    }
}
BENCHMARK(BM_ColorSpaceParse)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

} // namespace
