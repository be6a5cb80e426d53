// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
// libFuzzer target for the chunk-size text reader. Any text gives bytes or one
// of the reader's own errors, never a crash, a hang or another exception; and
// the separator is a parameter, not a rule of its own: a text read with ','
// gives what the same text with '.' and ',' swapped gives when read with '.'.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <typeinfo>

#include "chunks/rules/ChunkRules.h"
#include "chunks/rules/Errors.h"

namespace {

std::string SwappedSeparators(std::string text) {
  for (char& c : text) c = c == '.' ? ',' : c == ',' ? '.' : c;
  return text;
}

// The bytes, or the error's kind; a "not a number" message must quote the text
// whole. A message ends at a NUL byte (it is a C string on its way out), and
// no text from a command line or a text box holds one, so those are not compared.
std::string Outcome(const std::string& text, char separator) {
  try {
    return std::to_string(varnop::ChunkSizeFromText(text, separator));
  } catch (const varnop::EConvertError& error) {
    bool comparable = text.find('\0') == std::string::npos;
    if (comparable && error.Message() != "'" + text + "' is not a valid floating point value") std::abort();
    return "EConvertError";
  } catch (const varnop::Error& error) {
    return typeid(error).name();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  if (Outcome(text, '.') != Outcome(SwappedSeparators(text), ',')) std::abort();
  return 0;
}
