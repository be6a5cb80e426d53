// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
// Every system call of a small slice or join fails once, at each of its
// occurrences in turn, injected by strace into the real program. Whatever
// fails, the run either finishes with the right bytes or stops with one clear
// error line; the input goes only when the outputs hold all of its bytes; the
// program neither crashes nor hangs, and it closes every descriptor it opened.
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "CliSupport.h"

namespace varnop::clitest {
namespace {

constexpr size_t kChunk = 104858;  // --size 0.1
const std::string kSource = RandomBytes(300000, 17);
const std::string kOlder = RandomBytes(200000, 18);  // an older output, longer than the new one

using Files = std::map<std::string, std::string>;
// The leak checker of a sanitizer build cannot run under a tracer.
const std::vector<std::string> kUntraceable = {"ASAN_OPTIONS=detect_leaks=0"};

struct Scenario {
  bool slice;
  bool deleteInput;
  // The slice's --size, and the chunk length in bytes it gives.
  const char* size = "0.1";
  size_t chunk = kChunk;
};

// The chunks of kSource in the scenario's chunk length.
Files Series(const Scenario& scenario) {
  Files series;
  for (size_t index = 0; index * scenario.chunk < kSource.size(); ++index) {
    char name[16];
    std::snprintf(name, sizeof name, "src.%03zu", index);
    series[name] = kSource.substr(index * scenario.chunk, scenario.chunk);
  }
  return series;
}

// The folder before the run: older outputs, with wider permission bits, are
// there to be replaced.
void Prepare(const Sandbox& box, const Scenario& scenario) {
  if (scenario.slice) {
    WriteFile(box / "src", kSource);
    WriteFile(box / "src.001", kOlder);
  } else {
    for (const auto& [name, bytes] : Series(scenario)) WriteFile(box / name, bytes);
    WriteFile(box / "src", kOlder);
  }
  for (const auto& [name, bytes] : FilesIn(box.Work())) chmod((box / name).c_str(), 0644);
  chmod((box / (scenario.slice ? "src.001" : "src")).c_str(), 0666);
}

std::vector<std::string> Arguments(const Scenario& scenario) {
  std::vector<std::string> arguments{scenario.slice ? "slice" : "unslice"};
  if (scenario.slice) arguments.insert(arguments.end(), {"--size", scenario.size});
  if (scenario.deleteInput) arguments.push_back("--delete");
  arguments.push_back(scenario.slice ? "src" : "src.000");
  return arguments;
}

// The program under strace, its trace written to log. Each injection is a
// strace -e inject=... expression.
std::vector<std::string> Traced(const fs::path& log, const std::vector<std::string>& injections,
                                const Scenario& scenario) {
  std::vector<std::string> command{"strace", "-f", "-qq", "-o", log.string()};
  for (const std::string& injection : injections) command.insert(command.end(), {"-e", "inject=" + injection});
  std::vector<std::string> cli = Cli(Arguments(scenario));
  command.insert(command.end(), cli.begin(), cli.end());
  return command;
}

std::vector<std::string> LinesOf(const fs::path& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The call's name on a trace line ("1234 openat(AT_FDCWD, ..." gives openat).
std::string CallOf(const std::string& line) {
  static const std::regex call(R"(^\d+\s+([a-z0-9_]+)\()");
  std::smatch match;
  return std::regex_search(line, match, call) ? match[1].str() : "";
}

// How often the call ran before the program's own main (the loader's calls,
// never failed here) and how often after it.
struct Occurrences {
  int before = 0;
  int after = 0;
};

Occurrences Count(const std::vector<std::string>& trace, const std::string& syscall) {
  Occurrences count;
  bool inMain = false;
  for (const std::string& line : trace) {
    // main's first call: nothing before it is ours.
    if (line.find("rt_sigaction(SIGXFSZ") != std::string::npos) inMain = true;
    if (CallOf(line) == syscall) ++(inMain ? count.after : count.before);
  }
  return count;
}

// The descriptors the program opened and never handed to close.
std::set<int> LeftOpen(const std::vector<std::string>& trace) {
  static const std::regex opened(R"(^\d+\s+openat\(.*\)\s+=\s+(\d+))");
  static const std::regex closed(R"(^\d+\s+close\((\d+)\))");
  std::set<int> open;
  std::smatch match;
  for (const std::string& line : trace) {
    if (std::regex_search(line, match, opened)) open.insert(std::stoi(match[1].str()));
    if (std::regex_search(line, match, closed)) open.erase(std::stoi(match[1].str()));
  }
  return open;
}

bool HoldsTheSource(const Files& files) {
  auto source = files.find("src");
  return source != files.end() && source->second == kSource;
}

bool HoldsTheSeries(const Files& files, const Scenario& scenario) {
  for (const auto& [name, bytes] : Series(scenario)) {
    auto chunk = files.find(name);
    if (chunk == files.end() || chunk->second != bytes) return false;
  }
  return true;
}

// What must hold after a run, whichever way it ended; empty when it holds.
std::string Judge(const Scenario& scenario, const Outcome& outcome, const Files& files) {
  const bool finished = outcome.exitCode == 0;
  if (outcome.signal != 0) return "ended by signal " + std::to_string(outcome.signal);
  if (!finished && outcome.exitCode != 1) return "exit code " + std::to_string(outcome.exitCode);
  if (!finished && !std::regex_match(outcome.err, std::regex("varnop-cli: [^\n]+\\.\n")))
    return "no clear error: " + outcome.err;
  // A finished run may only tell of inputs it could not delete, and of a look
  // for older chunks that failed once the job was done.
  static const std::regex notices(
      "(varnop-cli: (Cannot delete file |Could not look for chunks left from an earlier series: )[^\n]+\\.\n)*");
  if (finished && !std::regex_match(outcome.err, notices)) return "finished with a message: " + outcome.err;
  const bool input = scenario.slice ? HoldsTheSource(files) : HoldsTheSeries(files, scenario);
  const bool output = scenario.slice ? HoldsTheSeries(files, scenario) : HoldsTheSource(files);
  if (!input && !output) return "the bytes are lost";
  if (finished && !output) return "finished without the whole output";
  if (!scenario.deleteInput && !input) return "the input changed although it was to be kept";
  // A refused deletion is no error: the input may stay although the run finished.
  return "";
}

struct FaultCase {
  std::string label;
  Scenario scenario;
  std::string syscall;
  std::string error;
  // Injected into every run besides the fault, e.g. to make the kernel's copy
  // fail so that the copy goes through the buffer.
  std::vector<std::string> always = {};
};

void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.label; }

class EachOccurrenceFails : public ::testing::TestWithParam<FaultCase> {};

TEST_P(EachOccurrenceFails, FinishesRightOrStopsWithAClearErrorAndLosesNothing) {
  const FaultCase& c = GetParam();
#ifdef __SANITIZE_ADDRESS__
  // The sanitizer's runtime probes memory with writes of its own, between ours.
  if (c.syscall == "write") GTEST_SKIP() << "the sanitizer's own writes would take the fault";
#endif
  Sandbox dry;
  Prepare(dry, c.scenario);
  fs::path dryLog = dry.Root() / "trace";
  Outcome clean = RunProgram(Traced(dryLog, c.always, c.scenario), {dry.Work(), kUntraceable, {}}, dry.Root());
  ASSERT_EQ(clean.exitCode, 0) << clean.err;
  Files cleanFiles = FilesIn(dry.Work());
  ASSERT_EQ(Judge(c.scenario, clean, cleanFiles), "");
  if (c.scenario.deleteInput) {
    ASSERT_EQ(cleanFiles.size(), c.scenario.slice ? Series(c.scenario).size() : 1u)
        << "the input was not deleted without a fault";
  }
  Occurrences count = Count(LinesOf(dryLog), c.syscall);
  ASSERT_GT(count.after, 0) << c.syscall << " is never called: the case tests nothing";

  int failedRuns = 0;
  for (int occurrence = 1; occurrence <= count.after; ++occurrence) {
    SCOPED_TRACE(c.syscall + " fails with " + c.error + " at its call " + std::to_string(occurrence));
    Sandbox box;
    Prepare(box, c.scenario);
    fs::path log = box.Root() / "trace";
    std::vector<std::string> injections = c.always;
    injections.push_back(c.syscall + ":error=" + c.error + ":when=" + std::to_string(count.before + occurrence));
    Outcome outcome = RunProgram(Traced(log, injections, c.scenario), {box.Work(), kUntraceable, {}}, box.Root());
    std::vector<std::string> trace = LinesOf(log);

    EXPECT_EQ(Judge(c.scenario, outcome, FilesIn(box.Work())), "");
    EXPECT_TRUE(LeftOpen(trace).empty()) << "descriptors never closed: " << ::testing::PrintToString(LeftOpen(trace));
    bool injected = std::any_of(trace.begin(), trace.end(),
                                [](const std::string& line) { return line.find("(INJECTED)") != std::string::npos; });
    EXPECT_TRUE(injected) << "the fault was never injected";
    if (outcome.exitCode != 0) ++failedRuns;
  }
  // Retried and harmless faults may all be absorbed, and so may a failed
  // deletion (a join renames only to claim a chunk for it) or a kernel copy
  // that the buffered copy redoes; any other EIO is an error somewhere.
  bool deletes = c.syscall == "unlinkat" || (c.syscall == "renameat2" && !c.scenario.slice);
  if (c.error == "EIO" && !deletes && c.syscall != "copy_file_range") {
    EXPECT_GT(failedRuns, 0) << "no EIO was ever reported";
  }
}

std::vector<FaultCase> Cases() {
  struct Named {
    const char* label;
    Scenario scenario;
  };
  const Named scenarios[] = {{"Slice", {true, false}},
                             {"SliceDeleting", {true, true}},
                             {"Unslice", {false, false}},
                             {"UnsliceDeleting", {false, true}}};
  // The calls of a run, each with the errors worth failing it with.
  const std::map<std::string, std::vector<std::string>> calls = {
      {"openat", {"EIO", "EINTR", "EACCES"}},
      {"newfstatat", {"EIO", "ENOMEM", "EINTR"}},
      {"statx", {"EIO", "ENOMEM", "EINTR"}},
      {"flock", {"EIO", "ENOLCK", "EINTR"}},
      {"mkdirat", {"EIO", "ENOSPC", "EACCES"}},
      {"renameat2", {"EIO", "EPERM", "EINVAL"}},
      {"linkat", {"EIO", "ENOSPC", "EPERM"}},
      {"renameat", {"EIO", "EPERM"}},
      {"copy_file_range", {"EIO", "ENOSPC", "EDQUOT", "EINTR"}},
      {"fsync", {"EIO", "ENOSPC", "EINTR"}},
      {"syncfs", {"EIO", "ENOSPC"}},
      {"close", {"EIO", "EINTR"}},
      {"unlinkat", {"EIO"}},
  };
  // The calls only one kind of run makes.
  auto makes = [](const Scenario& scenario, const std::string& syscall) {
    if (syscall == "mkdirat") return scenario.slice;
    // An input is deleted by a rename to a hidden name, then an unlink there.
    if (syscall == "renameat2" || syscall == "unlinkat") return scenario.slice || scenario.deleteInput;
    if (syscall == "linkat" || syscall == "renameat") return !scenario.slice;
    if (syscall == "syncfs") return scenario.deleteInput && scenario.slice;
    if (syscall == "fsync") return scenario.deleteInput;  // nothing is flushed otherwise
    return true;
  };
  std::vector<FaultCase> cases;
  auto add = [&](const Named& s, const std::string& syscall, const std::string& error, std::vector<std::string> always,
                 const std::string& suffix) {
    cases.push_back(
        {std::string(s.label) + "_" + syscall + "_" + error + suffix, s.scenario, syscall, error, std::move(always)});
  };
  for (const Named& s : scenarios) {
    for (const auto& [syscall, errors] : calls) {
      if (!makes(s.scenario, syscall)) continue;
      for (const std::string& error : errors) add(s, syscall, error, {}, "");
    }
    // The copy through the buffer, where the kernel cannot copy.
    for (const char* error : {"EIO", "EINTR"}) add(s, "read", error, {"copy_file_range:error=EXDEV"}, "_Buffered");
    for (const char* error : {"EIO", "ENOSPC", "EINTR"})
      add(s, "write", error, {"copy_file_range:error=EXDEV"}, "_Buffered");
  }
  // Small chunks are cut from the source read ahead into memory: 2.5 of these
  // fit, so that reads and chunks do not line up.
  const Named small[] = {{"SliceInSmallChunks", {true, false, "0.05", 52429}},
                         {"SliceInSmallChunksDeleting", {true, true, "0.05", 52429}}};
  for (const Named& s : small) {
    for (const char* error : {"EIO", "EINTR"}) add(s, "read", error, {}, "");
    for (const char* error : {"EIO", "ENOSPC", "EINTR"}) add(s, "write", error, {}, "");
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Faults, EachOccurrenceFails, ::testing::ValuesIn(Cases()), LabelOf<FaultCase>);

}  // namespace
}  // namespace varnop::clitest
