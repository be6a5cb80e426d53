// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
#pragma once
// What an operation needs from its front end while it runs.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace varnop {

// A step of an operation as the operation knows it: what it does and, for a
// chunk, which one of how many.
struct ProgressStep {
  enum Kind {
    kReadingSource,    // a slice has begun
    kFindingChunks,    // a join has begun
    kWritingChunk,     // a slice writes chunk `chunk`
    kReadingChunk,     // a join reads chunk `chunk`
    kWritingRecovery,  // a slice codes its chunks into recovery files
    kCheckingSeries,   // a repair checks every chunk and recovery file
    kRebuilding,       // a join or a repair rebuilds what is lost
    kWaiting,          // another run of ours works on the same series: this one waits for it
    kFinished,         // every output is whole and in place
  };
  Kind kind = kReadingSource;
  int64_t chunk = 0;    // the chunk at work, counted from 0
  int64_t chunks = 0;   // the chunks of the run
  int32_t percent = 0;  // 0..100; above 100 only for a growing source
};

// The step in the window's words: "Writing chunk 0 of 3" counts from 0,
// "Reading chunk 1 of 3" from 1, as the window has always shown them.
std::string StepText(const ProgressStep& step);

// A notice in words: its text and, where a failed call caused it, the
// system's reason. The terminal prints "text (reason)" as one line; the window
// shows the reason beneath the text, as its error box shows an error's.
struct NoticeText {
  NoticeText(std::string line) : text(std::move(line)) {}  // a notice of no call: every line is one
  NoticeText(const char* line) : text(line) {}
  NoticeText(std::string what, std::string why) : text(std::move(what)), reason(std::move(why)) {}
  NoticeText(std::string what, std::string why, std::vector<std::string> files)
      : text(std::move(what)), reason(std::move(why)), names(std::move(files)) {}
  std::string text;
  std::string reason;
  // The file names as they stand in text: a terminal quotes those that hold
  // characters it would not show as themselves.
  std::vector<std::string> names;
  // The one line: "Cannot delete file movie.avi (Permission denied)".
  std::string Line() const { return reason.empty() ? text : text + " (" + reason + ")"; }
};

// The total of BytesCopied while it is not known.
inline constexpr int64_t kTotalUnknown = -1;

class ProgressSink {
public:
  virtual ~ProgressSink() = default;
  // Called once, first: names the operation.
  virtual void StartProgress(const std::string& title) = 0;
  // Each step of the run. A front end that draws its own words from the
  // step's facts overrides this; by default the step goes on as its text.
  virtual void Step(const ProgressStep& step) { SetProgress(StepText(step), step.percent); }
  // A step text and its percent, for a front end that shows the texts.
  virtual void SetProgress(const std::string& /*text*/, int32_t /*percent*/) {}
  // Lets the front end handle what is waiting (a cancel, a repaint); once per chunk.
  virtual void PumpEvents() = 0;
  // Read right after each PumpEvents: true stops the operation at this chunk.
  virtual bool Cancelled() const = 0;
  // Bytes written so far of all the operation will write: after each chunk,
  // and between the portions of a large one. Called often, so a front end that
  // draws it limits its own redraws; one that shows only steps ignores it.
  // The operation reads Cancelled() right after each BytesCopied too, so that
  // a stop ends a long chunk in its middle.
  // total is kTotalUnknown while a stream is read, whose length is known only
  // once it ends.
  virtual void BytesCopied(int64_t /*done*/, int64_t /*total*/) {}
  // Something the user should know that does not stop the run: an input that
  // could not be deleted, chunk names left from an earlier series. One line in
  // the style of the error messages, without the final ".".
  virtual void Notice(const NoticeText& /*notice*/) {}
};

}  // namespace varnop
