// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
// Preloaded into varnop-cli by the tests, for a file system type that the
// kernel here cannot give: statfs of the folder named by
// VARNOP_TEST_FAT_FOLDER (the same file, by device and inode) reports the
// kernel's FAT driver. Every other answer is the real call's.
#include <dlfcn.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>

#include <cstdlib>

namespace {

bool IsTheFatFolder(const char* path) {
  const char* folder = std::getenv("VARNOP_TEST_FAT_FOLDER");
  struct stat asked {
  }, fat{};
  return folder != nullptr && stat(path, &asked) == 0 && stat(folder, &fat) == 0 && asked.st_dev == fat.st_dev &&
         asked.st_ino == fat.st_ino;
}

template <class Status>
int AsOnFat(const char* name, const char* path, Status* status) {
  using Real = int (*)(const char*, Status*);
  auto real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, name));
  int result = real(path, status);
  if (result == 0 && IsTheFatFolder(path)) status->f_type = MSDOS_SUPER_MAGIC;
  return result;
}

}  // namespace

extern "C" int statfs(const char* path, struct statfs* status) noexcept { return AsOnFat("statfs", path, status); }
extern "C" int statfs64(const char* path, struct statfs64* status) noexcept {
  return AsOnFat("statfs64", path, status);
}
