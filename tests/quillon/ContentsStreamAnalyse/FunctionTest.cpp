// PDF functions read from Cos objects: the calculator functions and their
// shortcuts, sampled tables at every width and hostile sizes, exponential,
// stitching and name functions, and the write-back protocol.
#include "ContentsStreamAnalyse/PDFFunction.h"
#include "ContentsStreamAnalyse/PSCalculator.h"

#include "CsaTestHost.h"

#include "MD5/MD5.h"

#include <cmath>
#include <limits>

namespace {

using namespace csatest;
using Function = std::unique_ptr<CPDFFunction>;

// Each test gets a document of its own in d, and the helpers below build Cos objects inside it.
// The base SetUp has to run first, because the document is made through the host it prepares. A
// typical test passes a helper's object to read() and then calls Compute() or WriteAsCM() on the
// result.
class Functions : public HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        d = PDDocGetCosDoc(hostpdf::pdDocCreate());
    }
    // Builds the pairs 0 1 once per input, so domain(2) is [0 1 0 1]. Range has the same layout,
    // so the helpers below use this for outputs too.
    CosObj domain(int inputs) {
        CosObj a = CosNewArray(d, false, 2 * inputs);
        for (int i = 0; i < inputs; ++i) {
            CosArrayPut(a, 2 * i, real(d, 0));
            CosArrayPut(a, 2 * i + 1, real(d, 1));
        }
        return a;
    }
    CosObj calculator(const std::string& text, int inputs, int outputs) {
        return stream(d, text, {{"FunctionType", integer(d, 4)}, {"Domain", domain(inputs)}, {"Range", domain(outputs)}});
    }
    // The number of inputs is the number of entries in size, and Domain is made to match. Encode
    // and Decode are left out, so an input of 0 to 1 spans sample 0 to Size - 1, and a full-scale
    // sample becomes 1.
    CosObj sampled(const std::string& samples, std::initializer_list<int> size, int bits, int outputs) {
        CosObj s = CosNewArray(d, false, static_cast<ASInt32>(size.size()));
        ASInt32 i = 0;
        for (int v : size)
            CosArrayPut(s, i++, integer(d, v));
        return stream(d, samples, {{"FunctionType", integer(d, 0)}, {"Domain", domain(static_cast<int>(size.size()))},
                                   {"Range", domain(outputs)}, {"Size", s}, {"BitsPerSample", integer(d, bits)}});
    }
    // The caller owns the result. Objects that give no function come back as null, while a broken
    // function dictionary raises an error, which the tests catch with failCode.
    Function read(CosObj obj) { return Function(GetPDFFunctionFromCosObj(nullptr, obj)); }
    CosDoc d = 0;
};

TEST_F(Functions, CalculatorProgramsTheirShortcutsAndWriteBack) {
    // The braces, the inner blanks and the newline are trimmed off before the program is kept. The
    // program computes 1 - x, so 0.25 gives 0.75.
    Function f = read(calculator("{ 1 exch sub }\n", 1, 1));
    auto& calc = static_cast<CPSCalculateFunction&>(*f);
    EXPECT_EQ(calc.GetProgram(), "1 exch sub");
    EXPECT_EQ(calc.GetProgram().size(), 10u);
    EXPECT_FLOAT_EQ(f->Compute({0.25f})[0], 0.75f);
    EXPECT_FALSE(f->WriteAsCM(d, false, false)) << "unchanged, same document";
    // A clone counts as modified from the start, so it writes a new object even into the document
    // its original came from. Writing puts the braces back around the trimmed program.
    Function clone(f->Clone());
    EXPECT_TRUE(clone->IsModified());
    EXPECT_TRUE(clone->WriteAsCM(d, false, false));
    EXPECT_EQ(streamBytes(clone->GetCosObj()), "{1 exch sub}");
    EXPECT_TRUE(CosObjIsIndirect(clone->GetCosObj()));
    EXPECT_TRUE(clone->IsEqual(*f));

    // The bytes A0 and FF lie outside ASCII and are dropped at the ends just like blanks and
    // braces. An opening brace with no partner leaves an empty program.
    EXPECT_EQ(CPSCalculateFunction::trimProgram("\xA0{ 2 }\xFF"), "2");
    EXPECT_EQ(CPSCalculateFunction::trimProgram("{"), "");
    EXPECT_EQ(CPSCalculateFunction::trimProgram("  dup  "), "dup");

    // "5 3 roll pop pop" keeps inputs 2-4 when the counts fit; otherwise the calculator runs.
    Function drop = read(calculator("\n 5 3 roll pop pop ", 5, 3));
    // Rolling five values by 3 turns a b c d e into c d e a b, and the two pops leave c d e. The
    // last input, 1.5, lies outside 0 to 1 and so comes out as 1.
    const std::vector<float> in{0.1f, 0.2f, 0.3f, 0.4f, 1.5f};
    EXPECT_EQ(drop->Compute(in), (std::vector<float>{0.3f, 0.4f, 1.0f}));
    // With seven inputs the roll moves just the top five, so 0.1 and 0.2 stay at the bottom and
    // the result is 0.1 0.2 0.5 0.6 0.7. Picking inputs 2-4 would be wrong here, so the answer is
    // compared with the calculator run directly on the same stack.
    Function seven = read(calculator("5 3 roll pop pop", 7, 5));
    std::vector<CPSCalcOperand> stack;
    for (float v : {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f})
        stack.push_back({v, 0});
    ASSERT_EQ(runPSCalcProgram("5 3 roll pop pop", stack), 0);
    const std::vector<float> out = seven->Compute({0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f});
    ASSERT_EQ(out.size(), stack.size());
    for (size_t i = 0; i < out.size(); ++i)
        EXPECT_FLOAT_EQ(out[i], static_cast<float>(stack[i].value));
    // Rolling by 4 brings the first input to the top, where the pop removes it. Inputs 1-4 remain,
    // again with 1.5 limited to 1.
    Function dropOne = read(calculator("5 4 roll pop", 5, 4));
    EXPECT_EQ(dropOne->Compute(in), (std::vector<float>{0.2f, 0.3f, 0.4f, 1.0f}));

    // inputs and outputs set the Domain and Range of the function, while given is how many values
    // the call passes. Keeping them apart lets a row provoke a wrong argument count as well as a
    // wrong result count.
    struct Bad {
        const char* program;
        int inputs, outputs, given;
        uint32_t code;
    };
    // The first row underflows the stack, "dup" leaves two results for one output and "pop" leaves
    // none. In the row that passes 2 values to a function of 3 inputs, "add" leaves exactly the
    // one result wanted, so the error can only come from the argument count. "Add" fails because
    // operator names are case-sensitive.
    for (const Bad& b : {Bad{"add", 1, 1, 1, c_PDFFunctionError}, Bad{"dup", 1, 1, 1, c_PDFFunctionTooMany},
                         Bad{"pop", 1, 1, 1, c_PDFFunctionTooFew}, Bad{"add", 3, 1, 4, c_PDFFunctionTooMany},
                         Bad{"add", 3, 1, 2, c_PDFFunctionTooFew}, Bad{"1 2 Add", 1, 1, 1, c_PDFFunctionError}}) {
        SCOPED_TRACE(b.program);
        // Reading happens outside failCode, so these programs must be accepted when read and fail
        // only when computed.
        Function g = read(calculator(b.program, b.inputs, b.outputs));
        EXPECT_EQ(failCode([&] { g->Compute(std::vector<float>(b.given, 0.5f)); }), b.code);
    }
    // A calculator function must have a Range, since that is what gives its number of outputs.
    // Without one the read itself fails.
    EXPECT_EQ(failCode([&] {
                  read(stream(d, "{}", {{"FunctionType", integer(d, 4)}, {"Domain", domain(1)}}));
              }),
              c_PDFFunctionError);
}

TEST_F(Functions, SampledTablesInterpolateAndReadOnlyTheCornersThatCount) {
    // The length is passed explicitly because the first sample is a zero byte, which would
    // otherwise end the string. Halfway between samples 0 and 255 lies 127.5, and 127.5 / 255 is
    // 0.5. The input -3 is first limited to the low end of Domain.
    Function f = read(sampled(std::string("\x00\xff", 2), {2}, 8, 1));
    EXPECT_FLOAT_EQ(f->Compute({0.5f})[0], 0.5f);
    EXPECT_FLOAT_EQ(f->Compute({1.0f})[0], 1.0f);
    EXPECT_FLOAT_EQ(f->Compute({-3.0f})[0], 0.0f);
    // At e = Size - 1 the corner above is never read: a one-sample table answers it.
    Function one = read(sampled(std::string("\x80", 1), {1}, 8, 1));
    EXPECT_NEAR(one->Compute({1.0f})[0], 128 / 255.0, 1e-6);

    // Samples spanning bytes, for every width.
    struct Width {
        // first and second are the raw sample values expected from bytes, before any scaling.
        int bits;
        std::string bytes;
        uint32_t first, second;
    };
    // Samples are packed from the high bit down and need not start on a byte. For 2 bits, 0x40 is
    // 01 00 00 00, giving 1 and then 0. For 12 bits the middle byte of ab cd ef is shared, giving
    // abc and def.
    const Width widths[] = {
        {1, std::string("\x80", 1), 1, 0},
        {2, std::string("\x40", 1), 1, 0},
        {4, std::string("\x3c", 1), 3, 12},
        {12, std::string("\xab\xcd\xef", 3), 0xabc, 0xdef},
        {16, std::string("\x12\x34\x56\x78", 4), 0x1234, 0x5678},
        {24, std::string("\x01\x02\x03\x04\x05\x06", 6), 0x010203, 0x040506},
        {32, std::string("\xff\xff\xff\xff\x00\x00\x00\x01", 8), 0xffffffffu, 1},
    };
    for (const Width& w : widths) {
        SCOPED_TRACE(w.bits);
        Function g = read(sampled(w.bytes, {2}, w.bits, 1));
        const auto& s = static_cast<const CSampledFunction&>(*g);
        EXPECT_EQ(s.sample(0), w.first);
        EXPECT_EQ(s.sample(1), w.second);
        // The largest sample value is computed in double because shifting a 32-bit one by 32
        // places is undefined. For 12 bits it is 4095, so abc, which is 2748, gives about 0.671.
        const double max = std::ldexp(1.0, w.bits) - 1;
        EXPECT_NEAR(g->Compute({0.0f})[0], w.first / max, 1e-6);
        EXPECT_NEAR(g->Compute({1.0f})[0], w.second / max, 1e-6);
    }

    // Two inputs: bilinear.
    Function grid = read(sampled(std::string("\x00\xff\xff\xff", 4), {2, 2}, 8, 1));
    EXPECT_NEAR(grid->Compute({0.5f, 0.5f})[0], 0.75, 1e-6);
    EXPECT_EQ(failCode([&] { grid->Compute({0.5f}); }), c_PDFFunctionTooFew);
    EXPECT_EQ(failCode([&] { grid->Compute({0.5f, 0.5f, 0.5f}); }), c_PDFFunctionTooMany);
    // NaN compares false with both ends of Domain, so limiting by comparison does not catch it,
    // and it has no valid table index. It has to be refused explicitly.
    EXPECT_EQ(failCode([&] { grid->Compute({std::numeric_limits<float>::quiet_NaN(), 0.5f}); }), c_PDFFunctionError);

    // Hostile tables.
    struct Hostile {
        // make builds the object inside the checked call, so one loop can serve cases that need
        // different dictionaries.
        const char* name;
        std::function<CosObj()> make;
        uint32_t code;
    };
    // 65536 x 65536 is 2^32, which wraps to 0 in 32 bits and would make any data look long enough;
    // the count must stay exact and report short data. The product of three sizes of 2147483647 is
    // near 2^93 and does not fit 64 bits either, so it is an error of its own kind.
    const Hostile hostile[] = {
        {"Size 0", [&] { return sampled("x", {0}, 8, 1); }, c_PDFFunctionError},
        {"product past 32 bits", [&] { return sampled("xxxx", {65536, 65536}, 8, 1); }, c_PDFFunctionShortData},
        {"product past 64 bits",
         [&] { return sampled("xxxx", {2147483647, 2147483647, 2147483647}, 32, 1); }, c_PDFFunctionError},
        {"data too short", [&] { return sampled("x", {2}, 8, 1); }, c_PDFFunctionShortData},
        {"BitsPerSample 3", [&] { return sampled("xx", {2}, 3, 1); }, c_PDFFunctionError},
        {"Size against Domain",
         [&] {
             // Four bytes are enough for a 2 x 2 table, so the one thing wrong is that Size has
             // two entries and Domain describes one input.
             CosObj s = sampled("xxxx", {2, 2}, 8, 1);
             CosDictPut(s, atom("Domain"), domain(1));
             return s;
         },
         c_PDFFunctionError},
        {"no Range",
         [&] {
             CosObj s = sampled("xx", {2}, 8, 1);
             // A null value in a dictionary counts as a missing entry, so this takes Range away.
             CosDictPut(s, atom("Range"), CosNewNull());
             return s;
         },
         c_PDFFunctionError},
        {"Order 2",
         [&] {
             CosObj s = sampled("xx", {2}, 8, 1);
             // PDF defines Order 1 and 3 only, so 2 is refused when the function is read.
             CosDictPut(s, atom("Order"), integer(d, 2));
             return s;
         },
         c_PDFFunctionError},
    };
    for (const Hostile& h : hostile) {
        SCOPED_TRACE(h.name);
        EXPECT_EQ(failCode([&] { read(h.make()); }), h.code);
    }
}

TEST_F(Functions, ZeroWidthDomainMapsToTheLowEncodeValue) {
    // With Domain [0.5 0.5] the usual mapping would divide 0 by 0. The input takes the low Encode
    // value instead, which selects sample 0 and gives 0.
    CosObj s = sampled(std::string("\x00\xff", 2), {2}, 8, 1);
    CosDictPut(s, atom("Domain"), reals(d, {0.5f, 0.5f}));
    Function f = read(s);
    EXPECT_FLOAT_EQ(f->Compute({0.5f})[0], 0.0f);
}

TEST_F(Functions, ExponentialAndStitching) {
    // Without C0 and C1 the defaults 0 and 1 apply, which makes a function with one output; with
    // them it has three. N = 1 over these values is the identity, and N = 2 squares the input, so
    // 0.25 gives 0.0625.
    auto exponential = [&](float n, bool withC) {
        CosObj f = dict(d, {{"FunctionType", integer(d, 2)}, {"Domain", domain(1)}, {"N", real(d, n)}});
        if (withC) {
            CosDictPut(f, atom("C0"), reals(d, {0, 0, 0}));
            CosDictPut(f, atom("C1"), reals(d, {1, 1, 1}));
        }
        return f;
    };
    Function lin = read(exponential(1, true));
    EXPECT_EQ(lin->Compute({0.25f}), (std::vector<float>{0.25f, 0.25f, 0.25f}));
    EXPECT_EQ(read(exponential(2, true))->Compute({0.25f}), (std::vector<float>{0.0625f, 0.0625f, 0.0625f}));
    EXPECT_EQ(read(exponential(2, false))->GetNumOutputs(), 1u);
    EXPECT_EQ(failCode([&] { lin->Compute({0.25f, 0.5f}); }), c_PDFFunctionTooMany);
    // C0 and C1 call for three outputs but Range has a pair for just one, so the read must fail.
    CosObj shortRange = exponential(1, true);
    CosDictPut(shortRange, atom("Range"), reals(d, {0, 1}));
    EXPECT_EQ(failCode([&] { read(shortRange); }), c_PDFFunctionError);
    CosObj noN = exponential(1, true);
    CosDictRemove(noN, atom("N"));
    EXPECT_EQ(failCode([&] { read(noN); }), c_PDFFunctionError);

    // For k functions a valid call passes k - 1 bounds and 2k Encode values. The error cases below
    // break these counts on purpose.
    auto stitching = [&](std::initializer_list<CosObj> functions, std::initializer_list<float> bounds,
                         std::initializer_list<float> encode) {
        return dict(d, {{"FunctionType", integer(d, 3)}, {"Domain", domain(1)}, {"Functions", array(d, functions)},
                        {"Bounds", reals(d, bounds)}, {"Encode", reals(d, encode)}});
    };
    // Two identities (one output each): the answer shows x'.
    Function st = read(stitching({exponential(1, false), exponential(1, false)}, {0.5f}, {0, 1, 0, 1}));
    // A bound belongs to the interval above it, so 0.5 starts the second interval and is encoded
    // as 0. The input 0.25 is halfway through the first interval, and 1.7 is limited to 1 before
    // an interval is chosen.
    EXPECT_FLOAT_EQ(st->Compute({0.5f})[0], 0.0f);
    EXPECT_FLOAT_EQ(st->Compute({0.25f})[0], 0.5f);
    EXPECT_FLOAT_EQ(st->Compute({1.7f})[0], 1.0f);
    // Equal limits: the interval's low Encode value.
    Function equal = read(stitching({exponential(1, false), exponential(1, false)}, {0.0f}, {0.3f, 1, 0, 1}));
    // With Domain [0.5 0.5] and a bound of 0.5, the input falls in the second interval, whose
    // width is zero. The answer is that interval's low Encode value 0.2, not the 0.3 of the first.
    CosObj point = stitching({exponential(1, false), exponential(1, false)}, {0.5f}, {0.3f, 1, 0.2f, 1});
    CosDictPut(point, atom("Domain"), reals(d, {0.5f, 0.5f}));
    EXPECT_FLOAT_EQ(read(point)->Compute({0.5f})[0], 0.2f);
    EXPECT_EQ(failCode([&] { read(stitching({exponential(1, false), exponential(1, false)}, {0.2f, 0.5f}, {0, 1, 0, 1})); }),
              c_PDFFunctionError);
    // An integer gives no function when read, and a stitching function cannot hold an empty place,
    // so the whole read fails.
    EXPECT_EQ(failCode([&] { read(stitching({exponential(1, false), integer(d, 3)}, {0.5f}, {0, 1, 0, 1})); }),
              c_PDFFunctionError);
    // A stitching function listing itself.
    CosObj self = stitching({}, {}, {0, 1});
    // The dictionary has to be indirect to be listed in its own Functions array. The remaining
    // entries are taken over from the direct one built above.
    CosObj selfIndirect = CosNewDict(d, true, 5);
    for (const char* key : {"FunctionType", "Domain", "Bounds", "Encode"})
        CosDictPut(selfIndirect, atom(key), CosDictGet(self, atom(key)));
    CosDictPut(selfIndirect, atom("Functions"), array(d, {selfIndirect}));
    EXPECT_EQ(failCode([&] { read(selfIndirect); }), c_PDFFunctionError);
    // The nesting count must return to 0 even when the read ends in an exception. A leftover level
    // would count against later reads.
    EXPECT_EQ(CPDFNestingGuard::depth(), 0);

    // Factory rows that give none or fail.
    EXPECT_EQ(read(dict(d, {{"FunctionType", integer(d, 1)}, {"Domain", domain(1)}})), nullptr);
    EXPECT_EQ(read(integer(d, 4)), nullptr);
    EXPECT_EQ(failCode([&] { read(dict(d, {{"FunctionType", real(d, 2)}, {"Domain", domain(1)}})); }),
              c_PDFFunctionError);
    EXPECT_EQ(failCode([&] { read(dict(d, {{"FunctionType", integer(d, 2)}, {"N", real(d, 1)}})); }),
              c_PDFFunctionError);

    // Name functions pass their input and compare by name.
    Function identity = read(name(d, "Identity"));
    Function byDefault = read(name(d, "Default"));
    // Name functions have no Domain, so the 2 passes unlimited and the number of outputs follows
    // the number of inputs.
    EXPECT_EQ(identity->Compute({0.3f, 2}), (std::vector<float>{0.3f, 2}));
    EXPECT_FALSE(identity->IsEqual(*byDefault));
    EXPECT_TRUE(identity->IsEqual(*read(name(d, "Identity"))));
    EXPECT_FALSE(identity->WriteAsCM(d, false, false));
    const CosDoc other = PDDocGetCosDoc(hostpdf::pdDocCreate());
    EXPECT_TRUE(identity->WriteAsCM(other, false, false)) << "a name of another document is not reused";
    EXPECT_EQ(CosObjGetDoc(identity->GetCosObj()), other);
    Function clone(identity->Clone());
    // The clone holds no object yet, so its first write creates one and its second finds that one
    // still usable.
    EXPECT_TRUE(clone->WriteAsCM(d, false, false));
    EXPECT_FALSE(clone->WriteAsCM(d, false, false)) << "written once, then reused";
    EXPECT_FALSE(lin->IsEqual(*identity));
}

TEST_F(Functions, WriteBackReusesUnchangedObjectsAndClonesWriteEverything) {
    // A single function needs no bounds, so the empty Bounds array is valid.
    Function st = read(dict(d, {{"FunctionType", integer(d, 3)},
                                {"Domain", domain(1)},
                                {"Functions", array(d, {dict(d, {{"FunctionType", integer(d, 2)}, {"Domain", domain(1)}, {"N", real(d, 1)}})})},
                                {"Bounds", reals(d, {})},
                                {"Encode", reals(d, {0, 1})}}));
    EXPECT_FALSE(st->IsModified());
    EXPECT_FALSE(st->WriteAsCM(d, false, false));
    // The second argument asks for an indirect object. The unchanged dictionary is direct and
    // cannot serve, so a new one is written.
    EXPECT_TRUE(st->WriteAsCM(d, true, false)) << "indirect asked, direct held";
    Function sampledFn = read(sampled(std::string("\x00\x80\xff", 3), {3}, 8, 1));
    Function clone(sampledFn->Clone());
    ASSERT_TRUE(clone->WriteAsCM(d, false, false));
    EXPECT_EQ(CosObjGetType(clone->GetCosObj()), 8);
    EXPECT_EQ(streamBytes(clone->GetCosObj()), std::string("\x00\x80\xff", 3));
    // The source dictionary had no Order, yet the clone writes the default 1 explicitly, because a
    // clone writes out its full state.
    EXPECT_EQ(CosIntegerValue(CosDictGet(clone->GetCosObj(), atom("Order"))), 1);
    Function back = read(clone->GetCosObj());
    // Equality compares contents, so a function read back from the written stream equals its
    // source although the Cos objects differ.
    EXPECT_TRUE(back->IsEqual(*sampledFn));
    EXPECT_FALSE(back->IsEqual(*st));
}

} // namespace
