/*
 * Runs the text of a PostScript calculator program on a stack of numbers, booleans and procedure
 * markers. runPSCalcProgram lets step read one token at a time; step pushes numbers, stores
 * procedures and looks names up in a shared table of operator objects. An operator changes the
 * stack in place and answers a code, and the first code other than c_Done ends the run. A
 * procedure is split in two: a marker on the operand stack and its text in a separate list. if and
 * ifelse take both back and run the chosen text in a nested machine, whose stack then replaces the
 * outer one.
 */
#include "ContentsStreamAnalyse/PSCalculator.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <locale>
#include <sstream>

namespace {

using Stack = std::vector<CPSCalcOperand>;
using M = CPSCalcMachine;

const double c_Pi = std::acos(-1.0);

// A byte read as a signed 8-bit number of at most 32 is white space (bytes 128-255 too).
bool isWhite(int c) { return static_cast<signed char>(static_cast<unsigned char>(c)) <= 32; }

// Truncation toward zero to 32 bits; false for NaN, infinities and values outside.
bool toInt(double v, int32_t& out) {
    if (!std::isfinite(v))
        return false;
    const double t = std::trunc(v);
    // Truncation comes first, so 2147483647.9 still fits as 2147483647 while 2147483648.0 is
    // refused. The test must precede the cast, because casting a double that int32_t cannot hold
    // is undefined behaviour.
    if (t < -2147483648.0 || t > 2147483647.0)
        return false;
    out = static_cast<int32_t>(t);
    return true;
}

CPSCalcOperand number(double v) { return {v, CPSCalcOperand::c_Number}; }
CPSCalcOperand boolean(bool b) { return {b ? 1.0 : 0.0, CPSCalcOperand::c_Boolean}; }
bool isNumber(const CPSCalcOperand& o) { return o.kind == CPSCalcOperand::c_Number; }
bool isBoolean(const CPSCalcOperand& o) { return o.kind == CPSCalcOperand::c_Boolean; }

// The macro ends in the head of Execute, so the braces after PS_OP(Name) are that operator's body.
// step passes the machine's own operand stack as s, so m.push and s.push_back reach the same
// vector.
#define PS_OP(Name)                                                                                                \
    class Name : public CPSCalcFctOperators {                                                                      \
    public:                                                                                                        \
        int Execute(Stack& s, CPSCalcMachine& m) const override;                                                   \
    };                                                                                                             \
    int Name::Execute([[maybe_unused]] Stack& s, [[maybe_unused]] CPSCalcMachine& m) const

// Two numbers a b (b on top) to one number.
template <class F>
int binary(Stack& s, F f) {
    if (s.size() < 2)
        return M::c_Underflow;
    if (!isNumber(s[s.size() - 2]) || !isNumber(s.back()))
        return M::c_Kind;
    // Both operands leave the stack before f runs, so a refusal by f leaves it two entries
    // shorter, while the checks above leave it untouched. The lambdas return a plain 0 for
    // success, which relies on c_Done being 0.
    const double b = s.back().value;
    s.pop_back();
    const double a = s.back().value;
    s.pop_back();
    double r = 0;
    const int code = f(a, b, r);
    if (code == M::c_Done)
        s.push_back(number(r));
    return code;
}

template <class F>
int unary(Stack& s, F f) {
    if (s.empty())
        return M::c_Underflow;
    if (!isNumber(s.back()))
        return M::c_Kind;
    // Unlike in binary, the operand stays in place until f succeeds, so a refused value is still
    // on the stack afterwards.
    double r = 0;
    const int code = f(s.back().value, r);
    if (code == M::c_Done)
        s.back() = number(r);
    return code;
}

// Compares values only; kinds matter just when numbersOnly is set. eq and ne leave it off, so the
// boolean true and the number 1 compare equal.
template <class F>
int compare(Stack& s, bool numbersOnly, F f) {
    if (s.size() < 2)
        return M::c_Underflow;
    if (numbersOnly && (!isNumber(s[s.size() - 2]) || !isNumber(s.back())))
        return M::c_Kind;
    const double b = s.back().value;
    s.pop_back();
    const double a = s.back().value;
    s.back() = boolean(f(a, b));
    return M::c_Done;
}

// Two booleans go to onBool, two numbers are truncated to 32 bits and go to onInt, and a mixed
// pair is c_Kind. A refusal leaves both operands on the stack. With the and operator, 12 and 10
// (binary 1100 and 1010) give 1000, which is 8.
template <class FB, class FI>
int logical(Stack& s, FB onBool, FI onInt) {
    if (s.size() < 2)
        return M::c_Underflow;
    const CPSCalcOperand a = s[s.size() - 2], b = s.back();
    if (isBoolean(a) && isBoolean(b)) {
        s.pop_back();
        s.back() = boolean(onBool(a.value != 0, b.value != 0));
        return M::c_Done;
    }
    if (isNumber(a) && isNumber(b)) {
        int32_t x, y;
        if (!toInt(a.value, x) || !toInt(b.value, y))
            return M::c_Range;
        s.pop_back();
        s.back() = number(onInt(x, y));
        return M::c_Done;
    }
    return M::c_Kind;
}

PS_OP(CAddOp) { return binary(s, [](double a, double b, double& r) { r = a + b; return 0; }); }
PS_OP(CSubOp) { return binary(s, [](double a, double b, double& r) { r = a - b; return 0; }); }
PS_OP(CMulOp) { return binary(s, [](double a, double b, double& r) { r = a * b; return 0; }); }
PS_OP(CDivOp) {
    return binary(s, [](double a, double b, double& r) {
        if (b == 0)
            return M::c_Undefined;
        r = a / b;
        return 0;
    });
}
// idiv and mod: integer operands, and no division by zero or of the
// lowest integer by -1 (whose quotient has no 32-bit value).
template <class F>
int integerDivision(double a, double b, double& r, F op) {
    int32_t x, y;
    if (!toInt(a, x) || !toInt(b, y))
        return M::c_Range;
    // The test is on the truncated y, not on b: a divisor of 0.5 becomes 0 and has to be caught
    // here.
    if (y == 0 || (x == std::numeric_limits<int32_t>::min() && y == -1))
        return M::c_Undefined;
    r = op(x, y);
    return 0;
}
// C++ division rounds toward zero and the remainder takes the sign of the dividend, so -7 and 3
// give -2 here and -1 in mod.
PS_OP(CIDivOp) {
    return binary(s, [](double a, double b, double& r) {
        return integerDivision(a, b, r, [](int32_t x, int32_t y) { return x / y; });
    });
}
PS_OP(CModOp) {
    return binary(s, [](double a, double b, double& r) {
        return integerDivision(a, b, r, [](int32_t x, int32_t y) { return x % y; });
    });
}
PS_OP(CAbsOp) { return unary(s, [](double a, double& r) { r = std::fabs(a); return 0; }); }
PS_OP(CNegOp) { return unary(s, [](double a, double& r) { r = -a; return 0; }); }
PS_OP(CCeilingOp) { return unary(s, [](double a, double& r) { r = std::ceil(a); return 0; }); }
PS_OP(CFloorOp) { return unary(s, [](double a, double& r) { r = std::floor(a); return 0; }); }
PS_OP(CRoundOp) {
    return unary(s, [](double a, double& r) {
        int32_t v;
        // Exact halves go up, toward positive infinity: 2.5 becomes 3.0 and gives 3, while -2.5 is
        // caught by halfBelowZero, becomes -2.0 and gives -2. Other negatives take a - 0.5 before
        // the truncation, so -2.6 becomes -3.1 and gives -3.
        const bool halfBelowZero = a - std::trunc(a) == -0.5;
        if (!toInt(a > 0 || halfBelowZero ? a + 0.5 : a - 0.5, v))
            return M::c_Range;
        r = v;
        return 0;
    });
}
PS_OP(CTruncOp) {
    return unary(s, [](double a, double& r) {
        int32_t v;
        if (!toInt(a, v))
            return M::c_Range;
        r = v;
        return 0;
    });
}
PS_OP(CSqrtOp) {
    return unary(s, [](double a, double& r) {
        if (a < 0)
            return M::c_Range;
        r = std::sqrt(a);
        return 0;
    });
}
PS_OP(CLnOp) {
    return unary(s, [](double a, double& r) {
        // Written as a negation so that NaN is refused too; a <= 0 would be false for it and let
        // it through to the logarithm.
        if (!(a > 0))
            return M::c_Range;
        r = std::log(a);
        return 0;
    });
}
PS_OP(CLogOp) {
    return unary(s, [](double a, double& r) {
        if (!(a > 0))
            return M::c_Range;
        r = std::log10(a);
        return 0;
    });
}
PS_OP(CSinOp) { return unary(s, [](double a, double& r) { r = std::sin(a * c_Pi / 180.0); return 0; }); }
PS_OP(CCosOp) { return unary(s, [](double a, double& r) { r = std::cos(a * c_Pi / 180.0); return 0; }); }
PS_OP(CAtanOp) {
    return binary(s, [](double num, double den, double& r) {
        if (num == 0 && den == 0)
            return M::c_Undefined;
        // atan2 answers negative angles for a negative num, and adding a full turn makes them
        // positive: num -1 and den 0 give -90, then 270.
        r = std::atan2(num, den) * 180.0 / c_Pi;
        if (r < 0)
            r += 360.0;
        return 0;
    });
}
PS_OP(CExpOp) {
    return binary(s, [](double base, double e, double& r) {
        // Refuses the cases without a real result: zero to a zero or negative power, and a
        // negative base with a fractional exponent, for which pow would answer NaN.
        if ((base == 0 && e <= 0) || (base < 0 && e != std::trunc(e)))
            return M::c_Undefined;
        r = std::pow(base, e);
        return 0;
    });
}
PS_OP(CCvrOp) {
    if (s.empty())
        return M::c_Underflow;
    // The value itself stays, so the boolean true becomes the number 1.
    s.back().kind = CPSCalcOperand::c_Number;
    return M::c_Done;
}
PS_OP(CEqOp) { return compare(s, false, [](double a, double b) { return a == b; }); }
PS_OP(CNeOp) { return compare(s, false, [](double a, double b) { return a != b; }); }
PS_OP(CGeOp) { return compare(s, true, [](double a, double b) { return a >= b; }); }
PS_OP(CGtOp) { return compare(s, true, [](double a, double b) { return a > b; }); }
PS_OP(CLeOp) { return compare(s, true, [](double a, double b) { return a <= b; }); }
PS_OP(CLtOp) { return compare(s, true, [](double a, double b) { return a < b; }); }
PS_OP(CAndOp) {
    return logical(s, [](bool a, bool b) { return a && b; }, [](int32_t a, int32_t b) { return double(a & b); });
}
PS_OP(COrOp) {
    return logical(s, [](bool a, bool b) { return a || b; }, [](int32_t a, int32_t b) { return double(a | b); });
}
PS_OP(CXorOp) {
    return logical(s, [](bool a, bool b) { return a != b; }, [](int32_t a, int32_t b) { return double(a ^ b); });
}
// A boolean is inverted as a truth value, a number bit by bit after truncation to 32 bits, so 5
// becomes -6.
PS_OP(CNotOp) {
    if (s.empty())
        return M::c_Underflow;
    CPSCalcOperand& a = s.back();
    if (isBoolean(a)) {
        a = boolean(a.value == 0);
        return M::c_Done;
    }
    if (!isNumber(a))
        return M::c_Kind;
    int32_t v;
    if (!toInt(a.value, v))
        return M::c_Range;
    a = number(~v);
    return M::c_Done;
}
// These go through push because they make the stack grow, and push is what enforces c_MaxStack.
PS_OP(CTrueOp) { return m.push(boolean(true)); }
PS_OP(CFalseOp) { return m.push(boolean(false)); }
PS_OP(CBitshiftOp) {
    return binary(s, [](double a, double b, double& r) {
        int32_t v, shift;
        if (!toInt(a, v) || !toInt(b, shift))
            return M::c_Range;
        // The count is taken modulo 32 because C++ leaves a shift by the full width or more
        // undefined. The left shift runs on the unsigned value so that bits reaching the sign
        // position do not overflow: 1 shifted by 3 gives 8.
        if (shift >= 1) {
            r = static_cast<int32_t>(static_cast<uint32_t>(v) << (shift % 32));
        } else {
            // Zero and negative counts shift right. The negation is done in 64 bits because the
            // lowest 32-bit integer has no positive counterpart. The sign is kept, so -8 shifted
            // by -1 gives -4.
            const int64_t right = -static_cast<int64_t>(shift);
            r = v >> static_cast<int>(right % 32);
        }
        return 0;
    });
}
PS_OP(CPopOp) {
    if (s.empty())
        return M::c_Underflow;
    s.pop_back();
    return M::c_Done;
}
PS_OP(CExchOp) {
    if (s.size() < 2)
        return M::c_Underflow;
    std::swap(s[s.size() - 1], s[s.size() - 2]);
    return M::c_Done;
}
PS_OP(CDupOp) {
    if (s.empty())
        return M::c_Underflow;
    return m.push(CPSCalcOperand(s.back()));
}
PS_OP(CCopyOp) {
    if (s.empty())
        return M::c_Underflow;
    int32_t n;
    // A count that is no 32-bit number is beyond any stack.
    if (!toInt(s.back().value, n) || (n > 0 && static_cast<std::size_t>(n) >= s.size()))
        return M::c_Underflow;
    // The size test above still counted n itself, hence its >=. For the stack 7 8 2, n is 2 and
    // the size is 3; after this pop, from is 0 and the result is 7 8 7 8. A zero or negative n is
    // just removed.
    s.pop_back();
    if (n <= 0)
        return M::c_Done;
    if (s.size() + static_cast<std::size_t>(n) > CPSCalcMachine::c_MaxStack)
        return M::c_Range;
    const std::size_t from = s.size() - static_cast<std::size_t>(n);
    for (std::size_t i = 0; i < static_cast<std::size_t>(n); ++i)
        s.push_back(CPSCalcOperand(s[from + i]));
    return M::c_Done;
}
PS_OP(CIndexOp) {
    if (s.empty())
        return M::c_Underflow;
    int32_t n;
    // n counts the entries below n itself: n + 1 of them must exist.
    if (!toInt(s.back().value, n) || n < 0 || static_cast<std::size_t>(n) + 1 >= s.size())
        return M::c_Underflow;
    // For 10 20 30 1 the size after this pop is 3, so the entry at 3 - 1 - 1 = 1 is fetched, which
    // is 20. The copy takes the place of n, so the stack does not grow and needs no limit check.
    s.pop_back();
    s.push_back(CPSCalcOperand(s[s.size() - 1 - static_cast<std::size_t>(n)]));
    return M::c_Done;
}
PS_OP(CRollOp) {
    if (s.size() < 2)
        return M::c_Underflow;
    const double jv = s.back().value;
    const double nv = s[s.size() - 2].value;
    s.pop_back();
    s.pop_back();
    int32_t j, n;
    // A group size above the 32-bit range is reported as too few entries; NaN, infinities and
    // values below the range are c_Range.
    if (!toInt(nv, n)) {
        if (std::isfinite(nv) && nv > 0)
            return M::c_Underflow;
        return M::c_Range;
    }
    if (n < 1)
        return M::c_Range;
    if (static_cast<std::size_t>(n) > s.size())
        return M::c_Underflow;
    if (!toInt(jv, j))
        return M::c_Range;
    // Brings j into 0 to n - 1, negative values included, so that one rotation serves both
    // directions. With n = 3 and j = -1, k is (-1 + 3) % 3 = 2 and a b c becomes b c a; with j = 1
    // it becomes c a b.
    const int64_t k = ((static_cast<int64_t>(j) % n) + n) % n;
    std::rotate(s.end() - n, s.end() - k, s.end());
    return M::c_Done;
}

// The procedure texts an if or ifelse needs, taken from the end of the list.
bool takeProcedures(CPSCalcMachine& m, std::size_t count, std::vector<std::string>& texts) {
    // dup and copy duplicate a marker without its text, so the markers on the stack do not prove
    // that enough texts are here; the size has to be checked.
    std::vector<std::string>& all = m.procedures();
    if (all.size() < count)
        return false;
    // The texts keep the order in which they were written, which ifelse relies on to tell its two
    // branches apart.
    texts.assign(all.end() - static_cast<std::ptrdiff_t>(count), all.end());
    all.resize(all.size() - count);
    return true;
}

PS_OP(CIfOp) {
    if (s.size() < 2)
        return M::c_Underflow;
    if (s.back().kind != CPSCalcOperand::c_Procedure || !isBoolean(s[s.size() - 2]))
        return M::c_Kind;
    s.pop_back();
    const bool condition = s.back().value != 0;
    s.pop_back();
    // The text is taken off the list even when the condition is false; otherwise it would stay
    // behind and be picked up by a later if.
    std::vector<std::string> texts;
    if (!takeProcedures(m, 1, texts))
        return M::c_Underflow;
    return condition ? m.runProcedure(texts[0]) : M::c_Done;
}
PS_OP(CIfelseOp) {
    if (s.size() < 3)
        return M::c_Underflow;
    if (s.back().kind != CPSCalcOperand::c_Procedure || s[s.size() - 2].kind != CPSCalcOperand::c_Procedure ||
        !isBoolean(s[s.size() - 3]))
        return M::c_Kind;
    s.pop_back();
    s.pop_back();
    const bool condition = s.back().value != 0;
    s.pop_back();
    std::vector<std::string> texts;
    if (!takeProcedures(m, 2, texts))
        return M::c_Underflow;
    // The first text is the branch for true, the second the one for false: true {1} {2} ifelse
    // leaves 1.
    return m.runProcedure(condition ? texts[0] : texts[1]);
}

#undef PS_OP

} // namespace

namespace {

// The operators hold no state, so every machine (one per program run and per
// procedure) shares one table instead of building its own 42 of them.
const CPSCalcMachine::OperatorTable& operatorTable() {
    // Built once, on first use, and const from then on. A new operator needs both a PS_OP class
    // and an entry here, since step finds operators by this name only.
    static const CPSCalcMachine::OperatorTable table = [] {
        CPSCalcMachine::OperatorTable t;
        auto add = [&t](const char* name, CPSCalcFctOperators* op) { t[name].reset(op); };
        add("add", new CAddOp);
        add("div", new CDivOp);
        add("idiv", new CIDivOp);
        add("mod", new CModOp);
        add("mul", new CMulOp);
        add("sub", new CSubOp);
        add("abs", new CAbsOp);
        add("neg", new CNegOp);
        add("ceiling", new CCeilingOp);
        add("floor", new CFloorOp);
        add("round", new CRoundOp);
        add("truncate", new CTruncOp);
        add("sqrt", new CSqrtOp);
        add("atan", new CAtanOp);
        add("cos", new CCosOp);
        add("sin", new CSinOp);
        add("exp", new CExpOp);
        add("ln", new CLnOp);
        add("log", new CLogOp);
        // Shares its class with truncate, so both refuse values outside 32 bits with c_Range.
        add("cvi", new CTruncOp);
        add("cvr", new CCvrOp);
        add("eq", new CEqOp);
        add("ne", new CNeOp);
        add("ge", new CGeOp);
        add("gt", new CGtOp);
        add("le", new CLeOp);
        add("lt", new CLtOp);
        add("and", new CAndOp);
        add("not", new CNotOp);
        add("or", new COrOp);
        add("xor", new CXorOp);
        add("true", new CTrueOp);
        add("false", new CFalseOp);
        add("bitshift", new CBitshiftOp);
        add("if", new CIfOp);
        add("ifelse", new CIfelseOp);
        add("pop", new CPopOp);
        add("exch", new CExchOp);
        add("dup", new CDupOp);
        add("copy", new CCopyOp);
        add("index", new CIndexOp);
        add("roll", new CRollOp);
        return t;
    }();
    return table;
}

} // namespace

// The machine works on its own copy of the stack, so whoever creates one must read operandStack
// back to see the results.
CPSCalcMachine::CPSCalcMachine(const std::vector<CPSCalcOperand>& stack, int nesting)
    : m_Operators(operatorTable()), m_OperandStack(stack), m_Nesting(nesting) {}

std::size_t CPSCalcMachine::operatorCount() { return operatorTable().size(); }

int CPSCalcMachine::push(const CPSCalcOperand& operand) {
    // A full stack answers c_Range and stays unchanged.
    if (m_OperandStack.size() >= c_MaxStack)
        return c_Range;
    m_OperandStack.push_back(operand);
    return c_Done;
}

// Consumes at most one token and performs it. At the end of the text it answers c_Done; the stream
// is then no longer good, which is how the calling loops stop.
int CPSCalcMachine::step(std::istream& in) {
    int c = in.peek();
    while (in.good() && c != std::char_traits<char>::eof() && isWhite(c)) {
        in.get();
        c = in.peek();
    }
    if (!in.good() || c == std::char_traits<char>::eof())
        return c_Done;
    if ((c >= '0' && c <= '9') || c == '-' || c == '.') {
        double v;
        if (!(in >> v)) {
            in.clear(in.rdstate() & ~std::ios_base::failbit);
            in.setstate(std::ios_base::failbit);
            return c_Unknown;
        }
        // A number that ends the text has already set eofbit. Keeping it makes the caller's loop
        // stop after this token.
        if (in.eof())
            in.clear(std::ios_base::eofbit);
        return push(number(v));
    }
    if (c == '{') {
        in.get();
        std::string text;
        // Counts nested braces so that inner procedures stay in the text as written, while the
        // outermost pair is dropped: {dup {neg} if} is stored as dup {neg} if, and the inner part
        // is read only when that text runs.
        int depth = 1;
        for (int ch; (ch = in.get()) != std::char_traits<char>::eof();) {
            if (ch == '{')
                ++depth;
            else if (ch == '}' && --depth == 0)
                break;
            text.push_back(static_cast<char>(ch));
        }
        if (in.eof())
            in.clear(std::ios_base::eofbit);
        // The text is stored only once its marker is on the stack, so a full stack does not leave
        // a text without a marker.
        const int code = push({0.0, CPSCalcOperand::c_Procedure});
        if (code == c_Done)
            m_Procedures.push_back(std::move(text));
        return code;
    }
    // A name is a run of lower-case letters. Any other character leaves it empty, and as the table
    // has no empty name, the answer is c_Unknown.
    std::string name;
    while ((c = in.peek()) != std::char_traits<char>::eof() && c >= 'a' && c <= 'z')
        name.push_back(static_cast<char>(in.get()));
    if (in.eof())
        in.clear(std::ios_base::eofbit);
    const auto it = m_Operators.find(name);
    if (it == m_Operators.end())
        return c_Unknown;
    return it->second->Execute(m_OperandStack, *this);
}

int CPSCalcMachine::runProcedure(const std::string& text) {
    // Procedures nest by C++ recursion, so this limit also bounds the depth of the call stack.
    if (m_Nesting + 1 > c_MaxNesting)
        return c_Range;
    // The inner machine starts from the current operands but with a procedure list of its own.
    CPSCalcMachine inner(m_OperandStack, m_Nesting + 1);
    std::istringstream in(text);
    in.imbue(std::locale::classic());
    int code = c_Done;
    while (in.good() && code == c_Done)
        code = inner.step(in);
    // Copied back on failure as well, so the outer stack shows the state at which the procedure
    // stopped.
    m_OperandStack = inner.m_OperandStack;
    return code;
}

// The program must come without its outer braces: with them, step would only store one procedure
// and never run it. For 2 3 add the stack grows to 2 3 and ends as 5. The caller's stack is both
// input and output, and is overwritten even when the code reports an error.
int runPSCalcProgram(const std::string& program, std::vector<CPSCalcOperand>& stack) {
    CPSCalcMachine machine(stack);
    std::istringstream in(program);
    // Fixes the decimal point as a dot; under a global locale with a decimal comma, 1.5 would not
    // be read as one number.
    in.imbue(std::locale::classic());
    int code = CPSCalcMachine::c_Done;
    while (in.good() && code == CPSCalcMachine::c_Done)
        code = machine.step(in);
    stack = machine.operandStack();
    return code;
}
