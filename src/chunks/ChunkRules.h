// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
#pragma once
// The rules that tie a chunk series together: the chunk size a text gives, how
// many chunks a size makes, and how chunks and the joined file are named.
#include <cstdint>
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

// A chunk path less its last four characters.
std::string BaseName(const std::string& chunkPath);

// done / count * 100 in extended precision, rounded to the nearest integer
// with ties to even, and at most 99: the percent a progress step shows. 100
// belongs to the end alone, once the last byte is written and the input gone
// when asked, so that no front end shows a run as complete while it works.
int32_t ChunkPercent(int64_t done, int64_t count);

}  // namespace varnop
