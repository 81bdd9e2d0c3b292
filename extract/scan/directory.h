// The archive as a whole, read before anything is written: the survey of the local headers,
// the end record that other tools find, each entry's name as they show it and the local
// header a central record names. Shared by the walk and by mksfx's checks, so both take
// the same view of a file.
#pragma once
#include <stdint.h>

#include "extract/scan/records.h"

// The survey's sum without the 32-bit wrap of totalBytes, for the free-space check.
extern uint64_t surveyTotal;
// Where the survey found the central directory.
extern uint32_t centralStart;

// Before a walk: nothing surveyed yet. After it, EndDirectory releases the survey's table.
void BeginDirectory();
void EndDirectory();
// Sums the uncompressed sizes of the local headers from the first one (its signature read at
// recordOffset) and stops on the first central header or end record. Returns 0 when the walk
// must end (reported, or cancelled).
int SurveyPass(uint32_t* signature, uint32_t* recordOffset);
// The end record that other tools find from the end of the file must be the one behind the
// directory the survey reached and count its records exactly. Returns 0 after a reported
// failure; leaves the file right behind the directory's first signature.
int DirectoryIsTheOneOthersSee();
// Reads a central record's name and extra field (the file stands on the name) into one
// block: the name as stored at its start, then the extra field, then the name the entry is
// written under, terminated, whose length comes back in shownLength. isAnsi tells whether
// that name is code page 1252 (from UTF-8) or still the OEM name as stored. A name that is
// not UTF-8 where the record says it is, or holds a character Windows' code page cannot
// write, is reported and gives shownLength -1. Returns null after a reported failure.
char* ReadEntryName(const CentralEntry* central, int* shownLength, int* isAnsi);
// Where the entry's name to write under begins in the block of ReadEntryName.
inline char* ShownName(char* block, const CentralEntry* central) {
  return block + central->nameLength + central->extraLength;
}
// Takes the surveyed local header that a central record (its stored name in `name`) names
// for extraction: it must be one the survey walked over that no record took before, agree
// with the record in name, method and flags (and CRC and sizes where they precede the data),
// declare no less than the record, and its data must end before the next header. Leaves the
// file on the entry's data; returns 0 after a reported failure.
int TakeLocalHeader(const CentralEntry* central, const char* name);
// What a central record is to the walk, its name read by ReadEntryName.
enum EntryKind {
  EntryRefused = 0,  // its name or its local header refused (reported)
  EntryFolder,
  EntryVolumeLabel,  // a DOS volume label: nothing to create
  EntryFile,
};
// Decides what the record is and, for a folder or a file, takes its local header, leaving
// the file on a file's data.
int TakeEntry(const CentralEntry* central, const char* name, int shownLength);
// Reports the archive as damaged and sets aborted; returns 0.
int Damaged();
