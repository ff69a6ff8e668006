#pragma once
// The PostScript calculator of type 4 functions: a stack machine over
// numbers, booleans and procedure blocks with 42 operators. Every operator
// answers a code (0 done, 1 unknown token, 2 wrong kind, 3 out of range,
// 4 too few operands, 5 undefined result); the first non-zero one ends the
// evaluation. The stack and the nesting of procedure runs are bounded, so
// no program can exhaust memory or the call stack.
#include <cstdint>
#include <istream>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct CPSCalcOperand {
    enum EKind : int32_t { c_Number = 0, c_Boolean = 1, c_Procedure = 2 };
    double value = 0.0;
    int32_t kind = c_Number;
};

class CPSCalcMachine;

class CPSCalcFctOperators {
public:
    virtual ~CPSCalcFctOperators() = default;
    virtual int Execute(std::vector<CPSCalcOperand>& stack, CPSCalcMachine& machine) const = 0;
};

class CPSCalcMachine {
public:
    static constexpr int c_Done = 0;
    static constexpr int c_Unknown = 1;
    static constexpr int c_Kind = 2;
    static constexpr int c_Range = 3;
    static constexpr int c_Underflow = 4;
    static constexpr int c_Undefined = 5;
    // Type 4 functions may use 100 stack entries; the bound is of that order.
    static constexpr std::size_t c_MaxStack = 100;
    static constexpr int c_MaxNesting = 16;

    explicit CPSCalcMachine(const std::vector<CPSCalcOperand>& stack, int nesting = 0);
    CPSCalcMachine(const CPSCalcMachine&) = delete;
    CPSCalcMachine& operator=(const CPSCalcMachine&) = delete;

    // Reads one token from in and executes it.
    int step(std::istream& in);
    std::vector<CPSCalcOperand>& operandStack() { return m_OperandStack; }
    std::vector<std::string>& procedures() { return m_Procedures; }

    // Runs a procedure text on a new machine over a copy of the stack, then
    // takes its stack over; the answer of its last step.
    int runProcedure(const std::string& text);
    // Pushes when the bound allows (else c_Range).
    int push(const CPSCalcOperand& operand);

    static std::size_t operatorCount();

    using OperatorTable = std::map<std::string, std::unique_ptr<CPSCalcFctOperators>>;

private:
    const OperatorTable& m_Operators;
    std::vector<CPSCalcOperand> m_OperandStack;
    std::vector<std::string> m_Procedures;
    int m_Nesting;
};

// Runs a whole program text (without its outer braces) on a stack; the
// last answer.
int runPSCalcProgram(const std::string& program, std::vector<CPSCalcOperand>& stack);
