// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
#pragma once
// The file services the operations use, on POSIX descriptors. A File closes its
// descriptor when it goes away, so no way out of an operation leaves one open.
#include <cstdint>
#include <string>

namespace varnop {

class File {
public:
  File() = default;
  explicit File(int fd) : fd_(fd) {}
  File(File&& other) noexcept : fd_(other.Release()) {}
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File();

  int Descriptor() const { return fd_; }
  bool IsOpen() const { return fd_ >= 0; }
  int Release();

  int64_t Size() const;      // current length in bytes
  int64_t Position() const;  // current read/write position
  void Rewind();             // position := 0
  // Reads up to count bytes; fewer only at the end of the file. -1 on failure.
  int64_t Read(void* buffer, int64_t count);
  // Writes up to count bytes; fewer only when the system takes no more. -1 on failure.
  int64_t Write(const void* buffer, int64_t count);
  // Flushes the contents to stable storage; EWriteError when that fails.
  void Flush();
  void Close();

private:
  int fd_ = -1;
};

enum class Sharing {
  ReadWrite,  // others may read and write it while it is open
  None,       // nobody else may hold it while it is open
};

// Opens an existing file for reading, positioned at its start. EFOpenError
// ("Cannot open file <path>") when it is missing, a directory, not readable,
// or held without sharing by someone else.
File OpenForReading(const std::string& path, Sharing sharing);

// Creates the file, or empties an existing one, for reading and writing, held
// without sharing. EFCreateError ("Cannot create file <path>") when that fails;
// a file someone else holds is left untouched.
File CreateForWriting(const std::string& path);

// Deletes the file; false when the system refuses.
bool DeleteFile(const std::string& path);

// True when a non-directory exists under exactly this name.
bool FilePresent(const std::string& path);

// Flushes the directory that holds path, so that new names in it survive a
// crash; EWriteError when that fails.
void FlushDirectoryOf(const std::string& path);

}  // namespace varnop
