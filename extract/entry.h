// Writing one file entry and choosing its decoder.
#pragma once
#include "extract/scan/records.h"

void ExtractEntry(char* path, const CentralEntry* entry);
int DecodeEntry(const CentralEntry* entry);
