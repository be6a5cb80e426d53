// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
// The error box of a failed run on real files: the operation's message as its
// text, the file and the system's reason beneath it.
#include <sys/resource.h>
#include <unistd.h>
#include <QLineEdit>
#include <QTabWidget>

#include <csignal>
#include <cstdlib>

#include <filesystem>
#include <fstream>

#include "WindowSupport.h"
#include "widgets/PushButton.h"

namespace {

struct BoxCase {
  const char* name;
  bool unslice;
  const char* path;                               // in the test folder
  const char* sizeText;                           // the chunk size of a slice
  std::function<void(const std::string&)> fault;  // made on disk, given the test folder
  const char* text;                               // "<dir>/" stands for the test folder
  const char* informative;
  rlim_t fileSizeLimit = RLIM_INFINITY;  // this process's, during the run
};

// A lower limit on the size of files for as long as it lives; passing it
// fails the write, as SIGXFSZ is ignored meanwhile.
class FileSizeLimit {
public:
  explicit FileSizeLimit(rlim_t limit) {
    getrlimit(RLIMIT_FSIZE, &before_);
    if (limit == RLIM_INFINITY) return;
    previous_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit lowered = before_;
    lowered.rlim_cur = limit;
    active_ = setrlimit(RLIMIT_FSIZE, &lowered) == 0;
  }
  ~FileSizeLimit() {
    if (!active_) return;
    setrlimit(RLIMIT_FSIZE, &before_);
    std::signal(SIGXFSZ, previous_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
  rlimit before_{};
  void (*previous_)(int) = SIG_DFL;
  bool active_ = false;
};

std::ostream& operator<<(std::ostream& out, const BoxCase& c) { return out << c.name; }

void Source(const std::string& folder) {
  std::ofstream(folder + "/source.bin", std::ios::binary) << std::string(3000, 'x');
}

// A series with its checksum file, of which chunk 001 came damaged and 002 not at all.
void DamagedSeries(const std::string& folder) {
  for (char c : {'a', 'b', 'c'})
    std::ofstream(folder + "/joined.bin.00" + std::to_string(c - 'a'), std::ios::binary) << std::string(1000, c);
  std::string listed = "cd '" + folder +
                       "' && sha256sum joined.bin.00? > joined.bin.sha256 && cat joined.bin.00? | sha256sum | "
                       "sed 's/-$/joined.bin/' >> joined.bin.sha256";
  ASSERT_EQ(std::system(listed.c_str()), 0);
  std::ofstream(folder + "/joined.bin.001", std::ios::binary) << std::string(1000, 'x');
  std::filesystem::remove(folder + "/joined.bin.002");
}

class RunErrorBoxTest : public WindowTest, public ::testing::WithParamInterface<BoxCase> {
protected:
  std::string Expanded(std::string text) const {
    for (size_t at; (at = text.find("<dir>/")) != std::string::npos;) text.replace(at, 6, Path("") + "/");
    return text;
  }
};

TEST_P(RunErrorBoxTest, SaysTheMessageThenTheFileAndTheReason) {
  const BoxCase& c = GetParam();
  if (c.fault) c.fault(folder_.path().toStdString());
  Create();
  ShowAndActivate();
  QString path = QString::fromStdString(Path(c.path));
  form_->Edit2->setText(QString::fromLatin1(c.sizeText));
  if (c.unslice) {
    form_->PageControl1->setCurrentIndex(1);
    form_->UnsliceFile->setText(path);
  } else {
    form_->SliceFile->setText(path);
  }
  BoxCloser closer;
  {
    FileSizeLimit limit(c.fileSizeLimit);
    ClickThroughWindow(c.unslice ? form_->Button5 : form_->Button4);
  }
  ASSERT_EQ(closer.Seen.size(), 1u);
  EXPECT_EQ(closer.Seen[0].text.toStdString(), Expanded(c.text));
  EXPECT_EQ(closer.Seen[0].informativeText.toStdString(), Expanded(c.informative));
  EXPECT_EQ(closer.Seen[0].format, Qt::PlainText);
}

INSTANTIATE_TEST_SUITE_P(
    Behaviour, RunErrorBoxTest,
    ::testing::Values(
        BoxCase{"MissingSource",
                false,
                "absent.bin",
                "0.001",
                {},
                "Cannot open file <dir>/absent.bin.",
                "No such file or directory."},
        // 0.002 MB chunks of 2097 bytes against a limit of 1500: the first is cut short.
        // The terminal's hint for a file the file system cannot hold, in the window's words.
        BoxCase{"FileSizeLimitPassed", false, "source.bin", "0.002", Source, "Stream write error.",
                "<dir>/source.bin.000: File too large. FAT32 holds files up to 4 GiB less one byte: a chunk size of "
                "4095 MB.",
                1500},
        BoxCase{"ChunkNameIsAFolder", false, "source.bin", "0.001",
                [](const std::string& folder) {
                  Source(folder);
                  std::filesystem::create_directory(folder + "/source.bin.000");
                },
                "Cannot create file <dir>/source.bin.000.", "Is a directory."},
        BoxCase{"MarkupInTheNameShownAsText",
                false,
                "<b>bold</b>",
                "0.001",
                {},
                "Cannot open file <dir>/<b>bold</b>.",
                "No such file or directory."},
        // A series without its first chunk is found absent by the presence test: no call failed.
        BoxCase{"MissingFirstChunk", true, "joined.bin.000", "", {}, "Cannot open file <dir>/joined.bin.000.", ""},
        BoxCase{"EveryDamagedChunkNamed", true, "joined.bin.000", "", DamagedSeries,
                "Cannot open file <dir>/joined.bin.002.",
                "No such file or directory. <dir>/joined.bin.sha256 finds <dir>/joined.bin.001 damaged, "
                "<dir>/joined.bin.002 missing."},
        BoxCase{"NegativeChunkSize", false, "source.bin", "-1", Source, "Chunk size must not be negative.",
                "The chunk size must be more than 0."},
        // The chunk size's rules, as the terminal adds them after its message.
        BoxCase{"ZeroChunkSize", false, "source.bin", "0", Source, "Floating point division by zero.",
                "The chunk size must be more than 0."},
        BoxCase{"ChunkSizeTooLarge", false, "source.bin", "8796093022208", Source, "Invalid floating point operation.",
                "The chunk size must be less than 8796093022208 MB."},
        BoxCase{"ChunkSizeNoNumber", false, "source.bin", "abc", Source, "'abc' is not a valid floating point value.",
                "The chunk size is a number of megabytes, such as 1.35 or 4095."}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
