// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
#pragma once
// The file services the operations use, on POSIX descriptors. A File closes its
// descriptor when it goes away, so no way out of an operation leaves one open.
// Every failure of the system is raised with the file's name and the system's
// error number; only a name that does not or cannot exist is read as an
// answer (FilePresent), and HoldShared also takes a name it cannot hold for one.
#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <utility>

namespace varnop {

// What a name resolves to: two names of one file have the same identity.
struct FileId {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const FileId&) const = default;
};

FileId IdOf(const struct stat& status);

// What tells that a file has not changed since: its length and the times its
// contents and its status last changed, in nanoseconds.
struct Stamp {
  int64_t size = 0;
  int64_t modified = 0;
  int64_t changed = 0;
  bool operator==(const Stamp&) const = default;
};

class File {
public:
  File() = default;
  // Takes over fd, opened under path.
  File(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  // A regular file this run has just made, known to no one else: its kind and
  // permission bits need not be asked.
  static File Created(int fd, std::string path, mode_t permissions);
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File();

  int Descriptor() const { return fd_; }
  bool IsOpen() const { return fd_ >= 0; }
  int Release();  // gives up the descriptor without closing it
  const std::string& Path() const { return path_; }
  FileId Id() const { return IdOf(status_); }
  mode_t Mode() const { return status_.st_mode; }
  bool IsRegular() const { return S_ISREG(status_.st_mode); }
  // Asks the system for the file's status again, a device's length included;
  // 0, or the errno of the failure.
  int Refresh();
  // The file's stamp now, with its identity in *id when asked for; 0, or the
  // errno of the failure.
  int StampNow(Stamp* stamp, FileId* id = nullptr) const;

  int64_t Size() const;  // current length in bytes; EReadError when it cannot be had
  // The length when the status was last asked.
  int64_t KnownSize() const { return status_.st_size; }
  // The bytes of storage the file took when the status was last asked.
  int64_t KnownAllocation() const { return int64_t{status_.st_blocks} * 512; }
  int64_t Position() const;     // current read/write position; EReadError when it cannot be had
  void Rewind() { Seek(0); }    // position := 0
  void Seek(int64_t position);  // sets the read/write position; EReadError when it cannot be set
  // Reads up to count bytes; fewer only at the end of the file. A failure is
  // an EReadError, never a short count, so no caller mistakes it for the end.
  int64_t Read(void* buffer, int64_t count);
  // Writes up to count bytes; fewer only when the system takes no more. A
  // failure is an EWriteError.
  int64_t Write(const void* buffer, int64_t count);
  // Flushes the contents to stable storage; EWriteError when that fails.
  void Flush();
  // Closes a file that was written: a late write error (network file systems
  // report them here) is an EWriteError.
  void CloseWritten();
  // Closes without looking at the outcome: for files only read.
  void Close();

private:
  int fd_ = -1;
  std::string path_;
  struct stat status_ {};
};

// Opens an existing regular file or block device for reading, positioned at its
// start, and holds it so that no other run of ours can hold it at the same time.
// EFOpenError ("Cannot open file <path>") when it is missing, a directory, a pipe,
// socket or character device, not readable, held by another run, or a file whose
// size says nothing of its contents (it reports 0 bytes and still has some).
// The kernel is told that the file will be read in order.
File OpenForReading(const std::string& path);
// The same for the entry leaf of an open folder, named path in messages.
File OpenForReadingAt(int folder, const std::string& leaf, const std::string& path);

// Opens a named pipe or character device for reading as a stream, waiting for
// a writer where it is a pipe. EFOpenError when the open fails or the name
// leads to anything else by then.
File OpenStream(const std::string& path);
// The stream open at fd (standard input) under a descriptor of its own, named
// path in messages: closing it leaves fd open. EFOpenError when fd is not open.
File StreamAt(int fd, const std::string& path);
// True for the kinds of file that stream their bytes with no length known
// before the end: named pipes and character devices.
bool IsStreamKind(mode_t mode);

// Holds the file at path with a shared lock, so that no run of ours holds it
// exclusively meanwhile; an empty File when nothing is there to hold (a missing
// name, a folder, a pipe or device). EFCreateError naming `forName` when
// another run holds it, or when the system fails otherwise.
File HoldShared(const std::string& path, const std::string& forName);

// True when the name still leads to the open file: nobody has removed or
// replaced it since it was opened. A failure other than "no such file" raises
// EFOpenError with the name.
bool StillNamed(const std::string& path, const File& file);

// Deletes the file; false when the system refuses.
bool DeleteFile(const std::string& path);

// True when a non-directory exists under exactly this name, with its status in
// *status. Only a name that does not or cannot exist (no such file, a part of
// it no folder, too long) means absent: any other failure of the system raises
// EFOpenError with the name.
bool FilePresent(const std::string& path, struct stat* status = nullptr);

}  // namespace varnop
