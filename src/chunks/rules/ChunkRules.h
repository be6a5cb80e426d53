// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
#pragma once
// The rules that tie a chunk series together: the chunk size a text gives, how
// many chunks a size makes, and how chunks and the joined file are named.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace varnop {

// The chunk-size text in megabytes as bytes, any signed 64-bit count.
// decimalSeparator is the one character the user's number format uses ("."
// when it names none).
int64_t ChunkSizeFromText(const std::string& text, char decimalSeparator);

// The decimal separator that a number format's decimal point gives, the point
// in the encoding of the text to be read: its one byte, '.' when it is empty or
// longer (no one byte of such a text can stand for it).
char DecimalSeparatorOf(std::string_view decimalPoint);

// The chunk-size text a run starts from, "1.35" written with decimalSeparator.
std::string InitialChunkSizeText(char decimalSeparator);

// The exact ceiling of size / chunkSize; EZeroDivide (size not 0) or
// EInvalidOp (size 0) when chunkSize is 0.
int64_t ChunkCount(int64_t size, int64_t chunkSize);

// "%s.%.3d" of the base path and the index; EConvertError when longer than 4096.
std::string ChunkName(const std::string& basePath, int64_t index);

// The part of a path after its last ':', '\' or '/', cut to 255 characters.
std::string DisplayName(const std::string& path);

// The chunk-name grammar, the one rule of what a chunk's name is: its
// series' base, ".", and its number as ChunkName writes it, three digits with
// leading zeros below 1000 and all its digits without one from 1000 on
// ("movie.avi.007", "movie.avi.1000"; never "movie.avi.0007" or ".07").

// The number of the chunk of baseName's series that `name` is, both being
// names in one folder; nothing for any other name.
std::optional<int64_t> ChunkNumberOf(std::string_view baseName, std::string_view name);

// The number of `name` when it is a chunk of baseName's series numbered from
// firstNumber on; nothing when it is no chunk of it.
std::optional<int64_t> ChunkNumberInSeries(std::string_view baseName, std::string_view name, int64_t firstNumber);

// A chunk path read by the grammar: "dir/F.1000" is chunk 1000 of "dir/F".
// Nothing for a path that ends in no chunk number, or whose base would be
// empty or a folder (".000", "dir/.000").
struct ChunkPathParts {
  std::string basePath;
  int64_t number = 0;
};
std::optional<ChunkPathParts> SplitChunkPath(std::string_view path);

// The window's rule for the file a join rebuilds: the chosen chunk path less
// its last four characters, whatever they are, so that "F.1000" gives "F.".
// Empty for a path of four characters or fewer. Only the window names the
// joined file so; every other caller reads names by the grammar above.
std::string PathLessLastFourCharacters(const std::string& chunkPath);

// The largest file that a file system of this statfs type holds, where a
// chunk size can be larger: FAT (vfat, msdos) keeps a file's length in 32
// bits, so 4 GiB less one byte. Nothing for every other type: exFAT holds
// files far beyond any chunk size, and a FUSE mount names no file system of
// its own (a FAT image mounted through it says so only at the write).
std::optional<int64_t> LargestFileOn(uint64_t fileSystemType);

// True when the largest chunk of a slice at chunkSize is larger than the file
// system of fileSystemType holds. sourceSize is nothing where the length
// cannot be known before the end, as of a pipe: any chunk may then be whole.
bool ChunkTooLargeFor(uint64_t fileSystemType, int64_t chunkSize, std::optional<int64_t> sourceSize);

// done / count * 100 in extended precision, rounded to the nearest integer
// with ties to even, and at most 99: the percent a progress step shows. 100
// belongs to the end alone, once the last byte is written and the input gone
// when asked, so that no front end shows a run as complete while it works.
int32_t ChunkPercent(int64_t done, int64_t count);

}  // namespace varnop
