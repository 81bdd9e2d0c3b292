// The tables of entries mksfx prints: --list, every entry of an archive with method, sizes,
// time, attributes and CRC, like `unzip -v`; --dry-run, the entries the sources would give,
// in the archive's order, without reading a byte of content or writing anything.
#pragma once
#include <ostream>
#include <string>
#include <vector>

#include "builder/dos_time.h"
#include "builder/source_tree.h"
#include "builder/zip_reader.h"

namespace lister {

// Writes the table for the file at `path`; throws Failure when it holds no readable archive.
void List(const std::string& path, std::ostream& out);

// The --dry-run table, like that of --list: length, time as it would be stored, attributes
// and name.
void Preview(const std::vector<sourcetree::Item>& items, const dostime::Clock& clock, std::ostream& out);

// "Defl:X", "Impl:8K3", "Shrunk", "Reduce2", "Stored", "Unk:14".
std::string MethodLabel(const zipreader::Entry& entry);
// "D----", "-R--A": folder, read-only, hidden, system, archive.
std::string AttributeLabel(uint32_t attributes);
// "1 file", "3 files": a count with its noun, for the tables and the summaries.
std::string Plural(uint64_t n, const char* one, const char* many);

}  // namespace lister
