// Names of entries made from files on this machine: stored in code page 850, and only
// names Windows can create under them.
#pragma once
#include <string>
#include <vector>

namespace entrynames {

// The stored form of a '/'-separated UTF-8 name. Throws Failure naming `shown` when a
// character has no code in code page 850 or the name is not UTF-8.
std::string ToOem(const std::string& utf8Name, const std::string& shown);

// Why a UTF-8 name has no code page 850 form, naming every character it lacks; "" when it has one.
std::string OemProblem(const std::string& utf8Name);

// Throws one Failure that lists every name that cannot be stored ("path: why" each), with
// what the user is to do about one or about several; does nothing when there are none.
void RefuseNames(const std::vector<std::string>& problems, const std::string& renameOne,
                 const std::string& renameMany);

// Whether Windows opens a device for this name (one path component: "CON", "nul.txt", "COM1").
bool IsDevice(const std::string& component);

// Why Windows cannot create a file or folder of this name (one path component), or "".
std::string WindowsProblem(const std::string& component);

// The name without its folders named "." ("./a.txt" is "a.txt", "a/./b/" is "a/b/"), as
// the extractor and every unpacker read it; a file's own name "." stays. "" for a folder
// that is only "." ("./", the destination itself).
std::string WithoutDotFolders(const std::string& name);

// A key equal for two stored names that Windows takes for the same path (case folded).
std::string SameOnWindows(const std::string& oemName);
// The same for a name in UTF-8.
std::string SameOnWindowsUtf8(const std::string& utf8Name);

// The name as a terminal line may carry it: control characters in caret notation ("^J" for
// a line feed, "^?" for DEL), as unzip prints them, so that a name cannot end a line or
// steer the terminal.
std::string Printable(const std::string& name);

}  // namespace entrynames
