// Plays the scenario's actions against the running program and prints the transcript.
#pragma once
#include <windows.h>

#include "lib/scenario/scenario_file.h"

// Runs until the program has ended or the scenario cannot go on; returns the driver's exit
// status (0 played, 2 not playable). The program is killed when the scenario fails.
// hooked: the hook DLL reports the program's windows; otherwise they are polled for.
int PlayActions(const scn::Scenario& scenario, const PROCESS_INFORMATION& program, bool hooked);

// The hidden window that receives the hook's reports; must exist before the program starts.
bool CreateReportSink();
