#pragma once
// The engine's own commands (slave name text 21306): running a program with
// a chosen file (21307), whose result the program writes to "<program>.ap",
// and a command that does nothing (21308). The sequencing and execution of a
// job's command list are members of CBPStateMachine (BPStateMachine.h).
#include <windows.h>

#include "BPJob.h"

#include <string>

bool BPIsBuiltInSlave(const BPCommand& command);
bool BPIsProgramCommand(const BPCommand& command);
bool BPIsNoOperationCommand(const BPCommand& command);

enum class BPProgramStart { Started, NotStarted, OldResultKept };

std::string BPProgramResultPath(const std::string& program);
// Removes an old result before the program runs, but only a plain file at
// exactly that path; anything else there is kept (OldResultKept).
BPProgramStart BPRemoveOldProgramResult(const std::string& resultPath);
// Starts the program by its full path (no command interpreter, PATH left
// alone, its own folder as current folder) and waits until it ends.
BPProgramStart BPRunProgram(const std::string& program, DWORD* exitCode, DWORD* error);
// The message of a program's result file: its first line from its first
// character that is no blank, tab or line end, at most 255 characters;
// false when the file cannot be opened or read.
bool BPReadProgramResult(const std::string& resultPath, std::string& line);
