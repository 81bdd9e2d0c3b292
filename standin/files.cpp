// File handles: CreateFileA and the calls on its handles, DeleteFileA and CreateDirectoryA,
// with the share-mode, read-only and image-lock checks Windows makes.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <string>

#include "lib/readahead/read_ahead.h"
#include "standin/host_internal.h"

namespace {

// Reads from the running image, which nothing can change while it runs (see CreateFileA),
// through blocks read ahead. The handle's position lives here; the host file's is unused.
struct ImageReads {
  // The reader goes on until it has count bytes or meets the end of the file, so a short count
  // means the end and -1 an error. It keeps only the descriptor number, which must stay open while
  // blocks are being read.
  explicit ImageReads(int fd)
      : blocks([fd](uint64_t offset, uint8_t* to, size_t count) -> long long {
          size_t done = 0;
          while (done < count) {
            ssize_t n = pread(fd, to + done, count - done, (off_t)(offset + done));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return -1;
            if (n == 0) break;
            done += (size_t)n;
          }
          return (long long)done;
        }) {}
  // Offset of the next read, moved by ReadFile and SetFilePointer.
  int64_t position = 0;
  ahead::Blocks blocks;
};

// One entry per handle. It owns fd, which CloseHandle or ResetFiles closes; a discarding file has
// -1 there.
struct OpenFile {
  int fd;
  DWORD access;
  DWORD share;
  // Device and inode identify the file for the sharing checks, whatever name it was opened by.
  uint64_t device;
  uint64_t inode;
  // Set once SetFileTime has succeeded; until then reads and writes need not note that times
  // moved.
  bool timesSet;
  bool timesMoved;    // used since SetFileTime in a way that may have moved the host times
  timespec times[2];  // access, last write; UTIME_OMIT where not set
  bool discards;      // from OpenDiscardingFile: no host file behind it
  ImageReads* image;  // on the running image: its reads, else nullptr
};

std::map<uintptr_t, OpenFile> handles;
// Uses the same keys as handles. OpenFile::image points into this map, which works because a
// std::map's elements stay in place while others come and go.
std::map<uintptr_t, ImageReads> imageReads;
// Grows by 4 per handle and starts again only in ResetFiles, so a closed handle's value is not
// found instead of meaning another file.
uintptr_t nextHandle = 0x1000;
// Includes bytes given to discarding files and those of a write that failed partway.
uint64_t bytesWritten = 0;

OpenFile* Find(HANDLE handle) {
  auto found = handles.find(reinterpret_cast<uintptr_t>(handle));
  return found == handles.end() ? nullptr : &found->second;
}

// Compares device and inode, not paths, so a link to the image is recognised too. Without a module
// path that can be looked up, no file counts as the image.
bool IsModuleImage(const struct stat& st) {
  std::string module = host::detail::ModuleHostPath();
  struct stat ms;
  if (module.empty() || stat(module.c_str(), &ms) != 0) return false;
  return ms.st_dev == st.st_dev && ms.st_ino == st.st_ino;
}

std::string ParentOf(const std::string& hostPath) {
  // "/a" and a name without a slash both give "/".
  size_t slash = hostPath.rfind('/');
  return slash == std::string::npos || slash == 0 ? "/" : hostPath.substr(0, slash);
}

bool IsFolder(const std::string& hostPath) {
  struct stat st;
  return stat(hostPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Tells a file missing from an existing folder from a folder that is itself missing, as the two
// have different error codes.
DWORD MissingError(const std::string& hostPath) {
  return IsFolder(ParentOf(hostPath)) ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
}

// A FILETIME of zero or of all ones leaves that time unchanged, as on Windows.
timespec ToTimespec(const FILETIME* time) {
  timespec ts{0, UTIME_OMIT};
  if (time == nullptr) return ts;
  uint64_t ticks = (static_cast<uint64_t>(time->dwHighDateTime) << 32) | time->dwLowDateTime;
  if (ticks == 0 || ticks == ~static_cast<uint64_t>(0)) return ts;
  // The constant is the number of ticks from 1601 to 1970, so earlier times become negative.
  int64_t sinceUnix = static_cast<int64_t>(ticks) - 116444736000000000LL;
  int64_t seconds = sinceUnix / 10000000;
  int64_t rest = sinceUnix % 10000000;
  // Division rounds toward zero, but tv_nsec may not be negative: one tick before 1970 becomes
  // second -1 and 999,999,900 ns.
  if (rest < 0) {
    rest += 10000000;
    seconds--;
  }
  ts.tv_sec = static_cast<time_t>(seconds);
  ts.tv_nsec = static_cast<long>(rest * 100);
  return ts;
}

HANDLE Fail(DWORD error) {
  host::detail::SetError(error);
  return INVALID_HANDLE_VALUE;
}

}  // namespace

namespace host::detail {

// Checks both directions against each open handle of the file: what the new opening wants against
// what the handle shares, and what the handle does against what the new opening shares. So a file
// open for writing can't be opened with FILE_SHARE_READ alone, even just to read it.
bool SharingAllows(uint64_t device, uint64_t inode, DWORD access, DWORD share) {
  for (const auto& [value, f] : handles) {
    if (f.device != device || f.inode != inode) continue;
    if ((access & GENERIC_READ) && !(f.share & FILE_SHARE_READ)) return false;
    if ((access & GENERIC_WRITE) && !(f.share & FILE_SHARE_WRITE)) return false;
    if ((f.access & GENERIC_READ) && !(share & FILE_SHARE_READ)) return false;
    if ((f.access & GENERIC_WRITE) && !(share & FILE_SHARE_WRITE)) return false;
  }
  return true;
}

// One handle without FILE_SHARE_DELETE is enough to refuse. error is set only then.
bool DeleteAllowed(uint64_t device, uint64_t inode, DWORD& error) {
  for (const auto& [value, f] : handles) {
    if (f.device == device && f.inode == inode && !(f.share & FILE_SHARE_DELETE)) {
      error = ERROR_SHARING_VIOLATION;
      return false;
    }
  }
  return true;
}

// Unlike CloseHandle, this puts no file times back.
void ResetFiles() {
  for (auto& [value, f] : handles) {
    if (!f.discards) close(f.fd);
  }
  handles.clear();
  imageReads.clear();
  nextHandle = 0x1000;
  bytesWritten = 0;
}

uint64_t BytesWritten() { return bytesWritten; }

}  // namespace host::detail

namespace host {

int OpenHandleCount() { return static_cast<int>(handles.size()); }

// Passes for a handle opened write-only: WriteFile counts the bytes and drops them, while seeking
// and asking for the size fail with ERROR_INVALID_HANDLE.
HANDLE OpenDiscardingFile() {
  uintptr_t value = nextHandle;
  nextHandle += 4;
  OpenFile f{};
  f.fd = -1;
  f.access = GENERIC_WRITE;
  f.discards = true;
  f.times[0].tv_nsec = UTIME_OMIT;
  f.times[1].tv_nsec = UTIME_OMIT;
  handles[value] = f;
  return reinterpret_cast<HANDLE>(value);
}

}  // namespace host

using host::Call;
using host::detail::CallFails;
using host::detail::SetError;

namespace {

// The open file behind a handle for a call of this kind, or nullptr with the error set: an
// injected fault, a handle we never gave out, or one without the access the call needs.
OpenFile* Usable(HANDLE file, Call kind, DWORD faultError, DWORD access) {
  // Comes first because it also counts the call: one with a bad handle still advances the number
  // by which faults are chosen.
  if (CallFails(kind)) {
    SetError(faultError);
    return nullptr;
  }
  OpenFile* f = Find(file);
  if (f == nullptr) {
    SetError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  // An access of 0 means the call works with whatever access the handle has.
  if (access != 0 && !(f->access & access)) {
    SetError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  return f;
}

}  // namespace

HANDLE CreateFileA(LPCSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES, DWORD disposition,
                   DWORD flags, HANDLE) {
  host::detail::Called("CreateFileA", name);
  if (CallFails(Call::Open)) return Fail(ERROR_ACCESS_DENIED);
  std::string path;
  DWORD error = ERROR_INVALID_PARAMETER;
  // A name the path lookup found absent from its folder needs neither stat again.
  bool absent = false;
  if (name == nullptr || !host::detail::ToHostPath(name, path, error, host::detail::FilePathLimit, &absent)) {
    return Fail(error);
  }
  struct stat st;
  bool exists = !absent && stat(path.c_str(), &st) == 0;
  // Tested before the trailing separator, so an existing folder gives access denied with or
  // without one, and only other names get ERROR_INVALID_NAME.
  if (exists && S_ISDIR(st.st_mode)) return Fail(ERROR_ACCESS_DENIED);
  std::string text = name;
  if (!text.empty() && (text.back() == '\\' || text.back() == '/')) return Fail(ERROR_INVALID_NAME);
  if (!exists && !absent && !IsFolder(ParentOf(path))) return Fail(ERROR_PATH_NOT_FOUND);

  bool truncate = false;
  switch (disposition) {
    case CREATE_NEW:
      if (exists) return Fail(ERROR_FILE_EXISTS);
      break;
    case CREATE_ALWAYS:
      truncate = exists;
      break;
    case OPEN_EXISTING:
      if (!exists) return Fail(ERROR_FILE_NOT_FOUND);
      break;
    case OPEN_ALWAYS:
      break;
    case TRUNCATE_EXISTING:
      if (!exists) return Fail(ERROR_FILE_NOT_FOUND);
      if (!(access & GENERIC_WRITE)) return Fail(ERROR_INVALID_PARAMETER);
      truncate = true;
      break;
    default:
      return Fail(ERROR_INVALID_PARAMETER);
  }

  DWORD oldAttributes = 0;
  bool image = false;
  // These refusals must come before open(), which with O_TRUNC would already have emptied the
  // file.
  if (exists) {
    oldAttributes = host::detail::AttributesOf(path);
    bool readOnly = (oldAttributes & FILE_ATTRIBUTE_READONLY) != 0;
    // Not left to open(), which lets a privileged host user write to a file without write bits.
    if (readOnly && ((access & GENERIC_WRITE) || truncate)) return Fail(ERROR_ACCESS_DENIED);
    DWORD guarded = oldAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
    // Overwriting a hidden or system file requires the same bits in flags: a hidden file is
    // refused if flags lacks FILE_ATTRIBUTE_HIDDEN.
    if (truncate && (guarded & ~flags) != 0) return Fail(ERROR_ACCESS_DENIED);
    image = IsModuleImage(st);
    if (image && ((access & GENERIC_WRITE) || truncate)) {
      return Fail(ERROR_SHARING_VIOLATION);
    }
    if (!host::detail::SharingAllows(st.st_dev, st.st_ino, access, share)) {
      return Fail(ERROR_SHARING_VIOLATION);
    }
  }

  // An access of 0 also opens the host file for reading, but Usable still refuses ReadFile on such
  // a handle.
  int mode = O_RDONLY;
  if ((access & GENERIC_READ) && (access & GENERIC_WRITE)) {
    mode = O_RDWR;
  } else if (access & GENERIC_WRITE) {
    mode = O_WRONLY;
  }
  // With O_EXCL, a file that has appeared since the lookup makes open() fail instead of being
  // opened past the checks above.
  if (!exists) mode |= O_CREAT | O_EXCL;
  if (truncate) mode |= O_TRUNC;
  int fd = open(path.c_str(), mode | O_CLOEXEC, 0666);
  if (fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return Fail(ERROR_PATH_NOT_FOUND);
    if (errno == ENOSPC) return Fail(ERROR_DISK_FULL);
    return Fail(ERROR_ACCESS_DENIED);
  }
  if (!exists) host::detail::NameMade(path);
  struct stat opened;
  // Asked of the descriptor because a new file had no device and inode until now.
  fstat(fd, &opened);

  const DWORD given = flags & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                               FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE);
  if (!exists) {
    // Read-only is left out of the record, as the host mode carries it. That often leaves the
    // archive bit alone, the case in which RecordAttributes skips the xattr.
    host::detail::RecordAttributes(path, (given & ~FILE_ATTRIBUTE_READONLY) | FILE_ATTRIBUTE_ARCHIVE,
                                   host::detail::HostFile::JustCreated);
    // Done after opening, so this handle can still write while later openings for writing are
    // refused.
    if (given & FILE_ATTRIBUTE_READONLY) fchmod(fd, opened.st_mode & 0555);
  } else if (truncate) {
    host::detail::RecordAttributes(path, (oldAttributes & ~FILE_ATTRIBUTE_NORMAL) | given |
                                             FILE_ATTRIBUTE_ARCHIVE);
  }

  uintptr_t value = nextHandle;
  nextHandle += 4;
  OpenFile f{};
  f.fd = fd;
  f.access = access;
  f.share = share;
  f.device = opened.st_dev;
  f.inode = opened.st_ino;
  f.times[0].tv_nsec = UTIME_OMIT;
  f.times[1].tv_nsec = UTIME_OMIT;
  // Only ever opened for reading: writing to the running image is refused above.
  if (image) f.image = &imageReads.try_emplace(value, fd).first->second;
  handles[value] = f;
  // The last error is set on success too: it is how a caller learns that CREATE_ALWAYS or
  // OPEN_ALWAYS met an existing file.
  SetError(exists && (disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS)
               ? ERROR_ALREADY_EXISTS
               : ERROR_SUCCESS);
  return reinterpret_cast<HANDLE>(value);
}

BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD count, LPDWORD done, LPOVERLAPPED) {
  host::detail::Called("ReadFile");
  // Cleared before any check, so a failed read reports no bytes.
  if (done != nullptr) *done = 0;
  OpenFile* f = Usable(file, Call::Read, ERROR_READ_FAULT, GENERIC_READ);
  if (f == nullptr) return FALSE;
  char* target = static_cast<char*>(buffer);
  DWORD total = 0;
  if (f->timesSet) f->timesMoved = true;
  if (f->image != nullptr) {
    long long got = f->image->blocks.Read((uint64_t)f->image->position, static_cast<uint8_t*>(buffer), count);
    if (got < 0) {
      SetError(ERROR_READ_FAULT);
      return FALSE;
    }
    f->image->position += got;
    if (done != nullptr) *done = (DWORD)got;
    return TRUE;
  }
  while (total < count) {
    ssize_t n = read(f->fd, target + total, count - total);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      SetError(ERROR_READ_FAULT);
      return FALSE;
    }
    // End of file is no error: the call succeeds with fewer bytes than asked for, or with 0.
    if (n == 0) break;
    total += static_cast<DWORD>(n);
  }
  if (done != nullptr) *done = total;
  return TRUE;
}

BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD count, LPDWORD done, LPOVERLAPPED) {
  host::detail::Called("WriteFile");
  host::detail::AdvanceClock();
  if (done != nullptr) *done = 0;
  OpenFile* f = Usable(file, Call::Write, ERROR_DISK_FULL, GENERIC_WRITE);
  if (f == nullptr) return FALSE;
  uint32_t shortCount = count;
  // Must come after Usable, which has just counted this write; WriteIsShort looks up that count.
  bool cut = host::detail::WriteIsShort(shortCount);
  // A shortened write still returns TRUE, so only a comparison of done with the requested count
  // reveals it.
  if (cut && shortCount < count) count = shortCount;
  if (f->discards) {
    if (done != nullptr) *done = count;
    bytesWritten += count;
    return TRUE;
  }
  const char* source = static_cast<const char*>(buffer);
  DWORD total = 0;
  if (f->timesSet) f->timesMoved = true;
  while (total < count) {
    ssize_t n = write(f->fd, source + total, count - total);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // Unlike a failed read, a failed write reports the bytes that got through.
      if (done != nullptr) *done = total;
      SetError(n < 0 && errno == ENOSPC ? ERROR_DISK_FULL : ERROR_WRITE_FAULT);
      return FALSE;
    }
    total += static_cast<DWORD>(n);
    bytesWritten += static_cast<uint64_t>(n);
  }
  if (done != nullptr) *done = total;
  return TRUE;
}

DWORD SetFilePointer(HANDLE file, LONG distance, PLONG high, DWORD method) {
  host::detail::Called("SetFilePointer");
  OpenFile* f = Usable(file, Call::Seek, ERROR_INVALID_PARAMETER, 0);
  if (f == nullptr) return INVALID_SET_FILE_POINTER;
  if (f->discards) {
    SetError(ERROR_INVALID_HANDLE);
    return INVALID_SET_FILE_POINTER;
  }
  // With high, the two halves form one signed 64-bit distance: -1 and 0xFFFFFFFF mean one byte
  // back. Without it, distance is extended with its sign.
  int64_t move = high != nullptr
                     ? static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(*high)) << 32) |
                                            static_cast<uint32_t>(distance))
                     : static_cast<int64_t>(distance);
  int64_t base;
  if (method == FILE_BEGIN) {
    base = 0;
  } else if (method == FILE_CURRENT) {
    base = f->image != nullptr ? f->image->position : lseek(f->fd, 0, SEEK_CUR);
  } else if (method == FILE_END) {
    struct stat st;
    fstat(f->fd, &st);
    base = st.st_size;
  } else {
    SetError(ERROR_INVALID_PARAMETER);
    return INVALID_SET_FILE_POINTER;
  }
  int64_t position = base + move;
  if (position < 0) {
    SetError(ERROR_NEGATIVE_SEEK);
    return INVALID_SET_FILE_POINTER;
  }
  // Without high the caller could not be told the upper half, so the move is refused while the
  // position is still unchanged.
  if (high == nullptr && position > 0xFFFFFFFFLL) {
    SetError(ERROR_INVALID_PARAMETER);
    return INVALID_SET_FILE_POINTER;
  }
  if (f->image != nullptr) {
    f->image->position = position;
  } else {
    lseek(f->fd, position, SEEK_SET);
  }
  if (high != nullptr) *high = static_cast<LONG>(position >> 32);
  // 0xFFFFFFFF can be the low half of a real position as well as INVALID_SET_FILE_POINTER; a
  // cleared last error tells the caller which.
  SetError(ERROR_SUCCESS);
  return static_cast<DWORD>(position);
}

DWORD GetFileSize(HANDLE file, LPDWORD high) {
  host::detail::Called("GetFileSize");
  OpenFile* f = Usable(file, Call::Size, ERROR_INVALID_HANDLE, 0);
  if (f == nullptr || f->discards) {
    // If f is null, Usable has already set the error.
    if (f) SetError(ERROR_INVALID_HANDLE);
    return INVALID_FILE_SIZE;
  }
  struct stat st;
  fstat(f->fd, &st);
  uint64_t size = static_cast<uint64_t>(st.st_size);
  if (high != nullptr) *high = static_cast<DWORD>(size >> 32);
  // Cleared for the same reason as in SetFilePointer: a low half of 0xFFFFFFFF equals
  // INVALID_FILE_SIZE.
  SetError(ERROR_SUCCESS);
  return static_cast<DWORD>(size);
}

BOOL CloseHandle(HANDLE handle) {
  host::detail::Called("CloseHandle");
  // Only remembered here. The handle is closed all the same, so an injected failure leaves no
  // descriptor open and OpenHandleCount still drops.
  bool fails = CallFails(Call::Close);
  OpenFile* f = Find(handle);
  if (f == nullptr) {
    SetError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // Writes after SetFileTime moved the host mtime (reads may move the access time); put
  // back what the program set.
  if (f->timesMoved && !f->discards) futimens(f->fd, f->times);
  if (!f->discards) close(f->fd);
  // f points into this map and is invalid from here on.
  handles.erase(reinterpret_cast<uintptr_t>(handle));
  imageReads.erase(reinterpret_cast<uintptr_t>(handle));
  if (fails) {
    SetError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

// The creation time, the unnamed parameter, is ignored.
BOOL SetFileTime(HANDLE file, const FILETIME*, const FILETIME* access, const FILETIME* write) {
  host::detail::Called("SetFileTime");
  OpenFile* f = Usable(file, Call::SetTime, ERROR_ACCESS_DENIED, GENERIC_WRITE);
  if (f == nullptr) return FALSE;
  timespec times[2] = {ToTimespec(access), ToTimespec(write)};
  if (!f->discards && futimens(f->fd, times) != 0) {
    SetError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  for (int i = 0; i < 2; i++) {
    // A time left out keeps its earlier value, so setting the two in separate calls restores both
    // at closing.
    if (times[i].tv_nsec != UTIME_OMIT) f->times[i] = times[i];
  }
  f->timesSet = true;
  // The host file now has exactly the times set; only a later read or write makes restoring
  // necessary.
  f->timesMoved = false;
  return TRUE;
}

BOOL DeleteFileA(LPCSTR name) {
  host::detail::Called("DeleteFileA", name);
  if (CallFails(Call::Delete)) {
    SetError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  std::string path;
  DWORD error = ERROR_INVALID_PARAMETER;
  if (name == nullptr || !host::detail::ToHostPath(name, path, error, host::detail::FilePathLimit)) {
    SetError(error);
    return FALSE;
  }
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    SetError(MissingError(path));
    return FALSE;
  }
  // The host would unlink a read-only file, since there the folder's permissions decide, so the
  // Windows rule is applied here.
  if (S_ISDIR(st.st_mode) ||
      (host::detail::AttributesOf(path) & FILE_ATTRIBUTE_READONLY) || IsModuleImage(st)) {
    SetError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (!host::detail::DeleteAllowed(st.st_dev, st.st_ino, error)) {
    SetError(error);
    return FALSE;
  }
  if (unlink(path.c_str()) != 0) {
    SetError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  // Otherwise a later file of the same name would take over the old bits from the table.
  host::detail::ForgetAttributes(path);
  host::detail::NameGone(path);
  return TRUE;
}

BOOL CreateDirectoryA(LPCSTR name, LPSECURITY_ATTRIBUTES) {
  host::detail::Called("CreateDirectoryA", name);
  if (CallFails(Call::CreateDirectory)) {
    SetError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  std::string path;
  DWORD error = ERROR_INVALID_PARAMETER;
  if (name == nullptr ||
      !host::detail::ToHostPath(name, path, error, host::detail::FolderPathLimit)) {
    SetError(error);
    return FALSE;
  }
  struct stat st;
  // A file of that name counts as well as a folder.
  if (stat(path.c_str(), &st) == 0) {
    SetError(ERROR_ALREADY_EXISTS);
    return FALSE;
  }
  if (mkdir(path.c_str(), 0777) != 0) {
    // EEXIST can still occur if the name appeared after the stat above.
    SetError(errno == ENOENT || errno == ENOTDIR ? ERROR_PATH_NOT_FOUND
             : errno == EEXIST                   ? ERROR_ALREADY_EXISTS
                                                 : ERROR_ACCESS_DENIED);
    return FALSE;
  }
  // Drops bits left in the table by something that had this path before.
  host::detail::ForgetAttributes(path);
  host::detail::NameMade(path);
  return TRUE;
}
