// Laying out files and folders for a test or a scenario without going through the counted
// Win32 calls.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "standin/host_internal.h"

namespace host {

bool MakeFolders(const std::string& windowsPath) {
  std::string path = HostPath(windowsPath);
  if (path.empty()) return false;
  std::error_code ignored;
  std::filesystem::create_directories(path, ignored);
  detail::ForgetFolderNames();
  return std::filesystem::is_directory(path);
}

bool PutFile(const std::string& windowsPath, const std::string& content, uint32_t attributes) {
  std::string path = HostPath(windowsPath);
  if (path.empty()) return false;
  std::error_code ignored;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
  chmod(path.c_str(), 0644);  // an earlier read-only file of that name is replaced
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out << content;
    if (!out) return false;
  }
  detail::ForgetFolderNames();
  detail::RecordAttributes(path, attributes & ~FILE_ATTRIBUTE_READONLY);
  if (attributes & FILE_ATTRIBUTE_READONLY) chmod(path.c_str(), 0444);
  return true;
}

}  // namespace host
