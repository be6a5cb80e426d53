// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
#pragma once
#include <cstdint>
#include <functional>

#include "chunks/files/FileServices.h"

namespace varnop {

// The largest portion one read or write of a buffered copy moves.
inline constexpr int64_t kCopyBufferSize = 61440;

// The first portion an in-kernel copy asks for; later ones grow or shrink
// with the speed the kernel shows.
inline constexpr int64_t kFirstKernelPortion = int64_t{8} << 20;

// Told how many bytes of this copy are done, between two portions of it.
using CopyProgress = std::function<void(int64_t copied)>;

// The portion the next in-kernel copy starts with. A run keeps one for all its
// chunks, which go between the same two file systems, so that each copy after
// the first starts at the speed the one before found.
struct CopyPace {
  int64_t portion = kFirstKernelPortion;
};

// Stands for the count of a copy that goes on to the end of `from`, as it is
// when the copy starts.
inline constexpr int64_t kToTheEnd = -1;

// Copies count bytes from the position of `from` to the position of `to`; both
// positions advance by count. The kernel copies where the file systems allow
// it; where they do not, one buffer of at most kCopyBufferSize bytes does. The
// holes of a sparse regular file stay holes in a regular target that has no
// bytes yet where they go, and take no room there.
// A short read raises EReadError naming `from`, a short write EWriteError
// naming `to`, both with the system's error number (0 where `from` just ended).
// progress, when given, hears after each portion and each hole but the last
// how far the copy has come. pace, when given, is where the copy starts and
// what it leaves for the next.
void CopyBytes(File& from, File& to, int64_t count, const CopyProgress& progress = nullptr, CopyPace* pace = nullptr);

}  // namespace varnop
