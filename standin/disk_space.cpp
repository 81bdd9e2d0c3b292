// GetDiskFreeSpaceA: the host file system's figures, or what a test set.
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <string>

#include "standin/host_internal.h"

namespace {

// Answers GetDiskFreeSpaceA from figures set beforehand or from statvfs. The failure switches are
// tested first, then the root must be an existing folder; set figures replace only the numbers, so
// a bad root fails with them too. ResetDiskSpace returns to the host's own figures.
bool overridden = false;
bool alwaysFails = false;
DWORD figures[4];  // sectors per cluster, bytes per sector, free clusters, total clusters

// Saturates instead of wrapping: 5,000,000,000 clusters are reported as 4,294,967,295, not as
// 705,032,704.
DWORD Clamp(uint64_t count) { return count > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<DWORD>(count); }

// Lets a caller pass null for a figure it does not want.
void Put(LPDWORD target, DWORD value) {
  if (target != nullptr) *target = value;
}

}  // namespace

namespace host {

void SetFreeSpace(uint32_t sectorsPerCluster, uint32_t bytesPerSector, uint32_t freeClusters,
                  uint32_t totalClusters) {
  overridden = true;
  // New figures lift an earlier FailFreeSpace.
  alwaysFails = false;
  figures[0] = sectorsPerCluster;
  figures[1] = bytesPerSector;
  figures[2] = freeClusters;
  figures[3] = totalClusters;
}

void FailFreeSpace() { alwaysFails = true; }

}  // namespace host

namespace host::detail {

void ResetDiskSpace() {
  overridden = false;
  alwaysFails = false;
}

}  // namespace host::detail

using host::detail::SetError;

BOOL GetDiskFreeSpaceA(LPCSTR root, LPDWORD sectorsPerCluster, LPDWORD bytesPerSector,
                       LPDWORD freeClusters, LPDWORD totalClusters) {
  host::detail::Called("GetDiskFreeSpaceA");
  if (host::detail::CallFails(host::Call::FreeSpace) || alwaysFails) {
    SetError(ERROR_NOT_READY);
    return FALSE;
  }
  std::string path;
  DWORD error;
  if (!host::detail::ToHostPath(root != nullptr ? root : "\\", path, error, MAX_PATH)) {
    SetError(error);
    return FALSE;
  }
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    SetError(ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  DWORD f[4];
  if (overridden) {
    for (int i = 0; i < 4; i++) f[i] = figures[i];
  } else {
    struct statvfs vfs;
    if (statvfs(path.c_str(), &vfs) != 0) {
      SetError(ERROR_NOT_READY);
      return FALSE;
    }
    uint64_t cluster = vfs.f_frsize != 0 ? vfs.f_frsize : vfs.f_bsize;
    // Sectors times bytes must give the cluster size again: 4096 becomes 8 x 512, while a size
    // that is no multiple of 512 becomes one sector of that size.
    uint64_t sector = cluster >= 512 && cluster % 512 == 0 ? 512 : cluster;
    f[0] = static_cast<DWORD>(cluster / sector);
    f[1] = static_cast<DWORD>(sector);
    // f_bavail leaves out the blocks reserved for privileged users.
    f[2] = Clamp(vfs.f_bavail);
    f[3] = Clamp(vfs.f_blocks);
  }
  Put(sectorsPerCluster, f[0]);
  Put(bytesPerSector, f[1]);
  Put(freeClusters, f[2]);
  Put(totalClusters, f[3]);
  return TRUE;
}
