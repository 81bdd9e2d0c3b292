// Puts the scenario's files and folders on the disk before the program starts.
#pragma once
#include <string>

#include "lib/scenario/scenario_file.h"

// The folder part of a Windows path ("C:\Temp\paket.exe" -> "C:\Temp").
std::string FolderOf(const std::string& path);

// Copies the program to its place and performs the setup steps in file order.
bool PrepareDisk(const scn::Scenario& scenario, const std::string& programSource, std::string& error);
