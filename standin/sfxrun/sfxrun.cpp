// sfxrun --scenario FILE [--root DIR] PROGRAM.exe: one scenario, natively on the stand-in.
#include "standin/scenario.h"

int main(int argc, char** argv) { host::RunnerMain(argc, argv); }
