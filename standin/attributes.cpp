// DOS file attributes. Read-only is the host mode's owner write bit; the other bits live in
// a table keyed by host path and are mirrored into the xattr user.DOSATTRIB where the file
// system takes it, so they can be seen from outside the process too.
#include <sys/stat.h>
#include <sys/xattr.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "standin/host_internal.h"

namespace {

// Keeps the DOS attribute bits of each host path and reports them together with what the host
// file's mode says. A query reads the in-memory table first and falls back to the xattr; for a
// file, the read-only bit is then taken from the owner write bit, whatever was recorded. Setting
// changes the mode first and records afterwards, so a refused chmod leaves the record as it was.
// The table's key is the host path string exactly as ToHostPath gives it.
constexpr DWORD Kept = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                       FILE_ATTRIBUTE_ARCHIVE | 0x100 /* temporary */ | 0x1000 /* offline */ |
                       0x2000 /* not content indexed */;
constexpr const char* XattrName = "user.DOSATTRIB";

std::map<std::string, DWORD> table;

}  // namespace

namespace host::detail {

bool RecordedAttributes(const std::string& hostPath, DWORD& attributes) {
  auto found = table.find(hostPath);
  if (found != table.end()) {
    attributes = found->second;
    return true;
  }
  char text[32];
  ssize_t n = getxattr(hostPath.c_str(), XattrName, text, sizeof text - 1);
  if (n <= 0) return false;
  text[n] = '\0';
  // Base 0 lets strtoul take the 0x prefix RecordAttributes writes: "0x22" gives hidden and
  // archive.
  attributes = static_cast<DWORD>(std::strtoul(text, nullptr, 0)) & Kept;
  return true;
}

void RecordAttributes(const std::string& hostPath, DWORD attributes, HostFile file) {
  attributes &= Kept;
  table[hostPath] = attributes;
  // AttributesOf assumes archive when nothing is recorded, so a new file with just that bit needs
  // no xattr. An older file may carry an xattr with other bits and must be overwritten.
  if (file == HostFile::JustCreated && attributes == FILE_ATTRIBUTE_ARCHIVE) return;
  char text[32];
  int n = std::snprintf(text, sizeof text, "0x%x", static_cast<unsigned>(attributes));
  setxattr(hostPath.c_str(), XattrName, text, static_cast<size_t>(n), 0);
}

void ForgetAttributes(const std::string& hostPath) { table.erase(hostPath); }

DWORD AttributesOf(const std::string& hostPath) {
  struct stat st;
  if (stat(hostPath.c_str(), &st) != 0) return INVALID_FILE_ATTRIBUTES;
  DWORD recorded = 0;
  // A folder's mode is not consulted: its read-only bit comes from the record alone.
  if (S_ISDIR(st.st_mode)) {
    RecordedAttributes(hostPath, recorded);
    return FILE_ATTRIBUTE_DIRECTORY | recorded;
  }
  if (!RecordedAttributes(hostPath, recorded)) recorded = FILE_ATTRIBUTE_ARCHIVE;
  DWORD attributes = recorded & ~FILE_ATTRIBUTE_READONLY;
  if (!(st.st_mode & S_IWUSR)) attributes |= FILE_ATTRIBUTE_READONLY;
  // NORMAL stands for "no other bit", so it replaces a result of zero and is never combined.
  return attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes;
}

void ResetAttributes() { table.clear(); }

}  // namespace host::detail

using host::detail::SetError;

DWORD GetFileAttributesA(LPCSTR name) {
  host::detail::Called("GetFileAttributesA", name);
  std::string path;
  DWORD error = ERROR_INVALID_PARAMETER;
  if (name == nullptr || !host::detail::ToHostPath(name, path, error, MAX_PATH)) {
    SetError(error);
    return INVALID_FILE_ATTRIBUTES;
  }
  DWORD attributes = host::detail::AttributesOf(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) SetError(ERROR_FILE_NOT_FOUND);
  return attributes;
}

BOOL SetFileAttributesA(LPCSTR name, DWORD attributes) {
  host::detail::Called("SetFileAttributesA", name);
  if (host::detail::CallFails(host::Call::SetAttributes)) {
    SetError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  std::string path;
  DWORD error = ERROR_INVALID_PARAMETER;
  if (name == nullptr || !host::detail::ToHostPath(name, path, error, MAX_PATH)) {
    SetError(error);
    return FALSE;
  }
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    SetError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  if (!S_ISDIR(st.st_mode)) {
    // 07555 clears the three write bits, so 0644 becomes 0444; going back adds the owner's bit
    // alone, 0644 again.
    mode_t mode = (attributes & FILE_ATTRIBUTE_READONLY) ? (st.st_mode & 07555)
                                                         : (st.st_mode | S_IWUSR);
    if (chmod(path.c_str(), mode) != 0) {
      SetError(ERROR_ACCESS_DENIED);
      return FALSE;
    }
  }
  host::detail::RecordAttributes(path, attributes);
  return TRUE;
}
