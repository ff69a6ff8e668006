// The PostScript calculator on its own: operators, answer codes and the
// bounds that keep hostile programs finite. No host needed.
#include "ContentsStreamAnalyse/PSCalculator.h"

#include <gtest/gtest.h>

#include <locale>
#include <string>
#include <vector>

namespace {

// Keeps only the number of each operand and not its type, so true appears as 1 and a procedure as
// 0.
struct Outcome {
    int code;
    std::vector<double> values;
};

// The stack is copied after a failure too, which lets the rows pin down what a failing operator
// leaves behind.
Outcome run(const std::string& program) {
    std::vector<CPSCalcOperand> stack;
    const int code = runPSCalcProgram(program, stack);
    Outcome r{code, {}};
    for (const CPSCalcOperand& o : stack)
        r.values.push_back(o.value);
    return r;
}

TEST(PSCalculator, OperatorsAnswerTheirValuesAndCodes) {
    struct Row {
        const char* program;
        int code;
        std::vector<double> values;
    };
    // In these rows 1 answers an unknown word, 2 a wrong operand type, 3 a value the operator
    // cannot take, 4 operands that are missing or out of reach, 5 an undefined or unrepresentable
    // result. Halves round upward, so -2.5 gives -2. Roll counts wrap: 301 mod 3 is 1. Shift
    // counts wrap at 32, so 33 shifts by 1. Angles run from 0 to 360, hence 270 for -1 0 atan. The
    // byte A0 separates words like a space.
    const Row rows[] = {
        {"2 3 sub", 0, {-1}},
        {"7 2 idiv", 0, {3}},
        {"-7 2 mod", 0, {-1}},
        {"1 0 div", 5, {}},
        {"1 0 idiv", 5, {}},
        {"2.5 round", 0, {3}},
        {"-2.5 round", 0, {-2}},
        {"-2.6 round", 0, {-3}},
        {"2.7 truncate -2.7 cvi", 0, {2, -2}},
        {"2.1 ceiling -2.1 floor", 0, {3, -3}},
        {"0 1 atan", 0, {0}},
        {"1 0 atan", 0, {90}},
        {"0 -1 atan", 0, {180}},
        {"-1 0 atan", 0, {270}},
        {"0 0 atan", 5, {}},
        {"1 2 3 3 1 roll", 0, {3, 1, 2}},
        {"1 2 3 3 -1 roll", 0, {2, 3, 1}},
        {"1 2 3 3 301 roll", 0, {3, 1, 2}},
        {"1 2 3 0 1 roll", 3, {1, 2, 3}},
        {"1 2 3 4 1 roll", 4, {1, 2, 3}},
        {"1 2 3 1 index", 0, {1, 2, 3, 2}},
        {"1 2 2 copy", 0, {1, 2, 1, 2}},
        {"1 2 0 copy", 0, {1, 2}},
        {"1 2 -1 index", 4, {1, 2, -1}},
        {"1 2 3 2 index", 0, {1, 2, 3, 1}},
        {"1 2 3 3 index", 4, {1, 2, 3, 3}},
        {"0 index", 4, {0}},
        {"1 2 5 copy", 4, {1, 2, 5}},
        {"true 1 add", 2, {1, 1}},
        {"1 2 and", 0, {0}},
        {"true false or", 0, {1}},
        {"5 not true not", 0, {-6, 0}},
        {"1 2 lt {5} {6} ifelse", 0, {5}},
        {"2 1 lt {5} {6} ifelse", 0, {6}},
        {"true {1} true {if} if", 4, {}},
        {"false {1} if", 0, {}},
        {"1 {2} if", 2, {1, 0}},
        {"-1 sqrt", 3, {-1}},
        {"0 ln", 3, {0}},
        {"100 log 4 sqrt", 0, {2, 2}},
        {"90 sin 0 cos", 0, {1, 1}},
        {"2 10 exp -8 0.5 exp", 5, {1024}},
        {"0 0 exp", 5, {}},
        {"true cvr 1 add", 0, {2}},
        {"true 1 eq 2 1 ne", 0, {1, 1}},
        {"3 4 ge 3 4 le", 0, {0, 1}},
        {"1 true gt", 2, {1, 1}},
        {"1 4 bitshift 32 -2 bitshift -8 -1 bitshift", 0, {16, 8, -4}},
        {"1 33 bitshift", 0, {2}},
        {"1 exch", 4, {1}},
        {"pop", 4, {}},
        {"dup", 4, {}},
        {"Add", 1, {}},
        {"+1", 1, {}},
        {"1 foo", 1, {1}},
        {"1 2 add\xA0 3 mul", 0, {9}},
        {"  ", 0, {}},
        // Integer operands that 32 bits cannot hold.
        {"-2147483648 -1 idiv", 5, {}},
        {"-2147483648 -1 mod", 5, {}},
        {"1e10 cvi", 3, {1e10}},
        {"-1 31 bitshift", 0, {-2147483648.0}},
        {"1 31 bitshift", 0, {-2147483648.0}},
        {"1e10 1 and", 3, {1e10, 1}},
        {"1 1e300 roll", 4, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.program);
        const Outcome r = run(row.program);
        EXPECT_EQ(r.code, row.code);
        // Must stop the row on a mismatch, because the loop indexes both vectors.
        ASSERT_EQ(r.values.size(), row.values.size());
        for (size_t i = 0; i < r.values.size(); ++i)
            EXPECT_NEAR(r.values[i], row.values[i], 1e-9) << i;
    }
    // Guards operators that have no row above, such as xor: one that is added or lost changes the
    // count.
    EXPECT_EQ(CPSCalcMachine::operatorCount(), 42u);
}

TEST(PSCalculator, HostileProgramsEndWithinTheBounds) {
    // copy doubling the stack until it passes the bound.
    std::string grow = "1";
    // Ten dups make 11 operands, and each "10 copy" adds ten more, so an unbounded stack would
    // reach 111.
    for (int i = 0; i < 10; ++i)
        grow += " dup";
    for (int i = 0; i < 10; ++i)
        grow += " 10 copy";
    Outcome r = run(grow);
    EXPECT_EQ(r.code, CPSCalcMachine::c_Range);
    // A copy adds several operands at once and may be refused before the stack is full, so only
    // the upper limit is checked.
    EXPECT_LE(r.values.size(), CPSCalcMachine::c_MaxStack);

    std::string pushes;
    for (int i = 0; i < 500; ++i)
        pushes += "1 ";
    r = run(pushes);
    EXPECT_EQ(r.code, CPSCalcMachine::c_Range);
    // Single pushes fill the stack to the last place, so here the size must be exact.
    EXPECT_EQ(r.values.size(), CPSCalcMachine::c_MaxStack);

    // Procedures nested past the bound: each level runs the next.
    std::string nested = "1";
    // Each pass wraps the program in one more procedure, 40 levels in all.
    for (int i = 0; i < 40; ++i)
        nested = "true {" + nested + "} if";
    r = run(nested);
    EXPECT_EQ(r.code, CPSCalcMachine::c_Range);
    std::string shallow = "1";
    // Exactly c_MaxNesting levels must still run, so the bound itself is allowed.
    for (int i = 0; i < CPSCalcMachine::c_MaxNesting; ++i)
        shallow = "true {" + shallow + "} if";
    r = run(shallow);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.values, std::vector<double>{1});

    // An unclosed block takes the rest of the text.
    r = run("true {1 2 add");
    EXPECT_EQ(r.code, 0);
    // The two operands are the true and the block, which no operator consumes.
    EXPECT_EQ(r.values.size(), 2u);
}

TEST(PSCalculator, NumbersIgnoreTheGlobalLocale) {
    // Changes only the decimal point. A parser that follows the global locale would stop at the
    // dot in 1.5.
    struct Comma : std::numpunct<char> {
        char do_decimal_point() const override { return ','; }
    };
    // The locale takes ownership of the facet, so it is not deleted here.
    const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new Comma));
    const Outcome r = run("1.5 2 mul");
    // Restored before the expectations, so that a failing one is not reported with the comma
    // locale and later tests are unaffected.
    std::locale::global(previous);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.values, std::vector<double>{3});
}

} // namespace
