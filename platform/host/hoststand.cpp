/*
 * Passes the command line to runProgram, whose result becomes the exit status.
 */
#include "program.h"

int main(int argc, char** argv) { return host::runProgram(argc, argv); }
