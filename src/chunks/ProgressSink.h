// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
#pragma once
// What an operation needs from its front end while it runs.
#include <cstdint>
#include <string>

namespace varnop {

class ProgressSink {
public:
  virtual ~ProgressSink() = default;
  // Called once, first: names the operation.
  virtual void StartProgress(const std::string& title) = 0;
  // A step text and its percent (0..100; above 100 only for a growing source).
  virtual void SetProgress(const std::string& text, int32_t percent) = 0;
  // Lets the front end handle what is waiting (a cancel, a repaint); once per chunk.
  virtual void PumpEvents() = 0;
  // Read right after each PumpEvents: true stops the operation at this chunk.
  virtual bool Cancelled() const = 0;
  // Bytes written so far of all the operation will write: after each chunk,
  // and between the portions of a large one. Called often, so a front end that
  // draws it limits its own redraws; one that shows only steps ignores it.
  // The operation reads Cancelled() right after each BytesCopied too, so that
  // a stop ends a long chunk in its middle.
  virtual void BytesCopied(int64_t /*done*/, int64_t /*total*/) {}
  // Something the user should know that does not stop the run: an input that
  // could not be deleted, chunk names left from an earlier series. One line in
  // the style of the error messages, without the final ".".
  virtual void Notice(const std::string& /*text*/) {}
};

}  // namespace varnop
