// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
// The option table of varnop-cli is the one declaration of its options: the
// --help text, the manual page's OPTIONS section and the bash completion
// each name exactly the options it declares, with the same short forms and
// the same need of a value. A failure says what to add where.
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CliSupport.h"
#include "cli/CommandLine.h"

namespace varnop::clitest {
namespace {

// How a document spells one option.
struct Spelling {
  char letter = 0;
  bool takesValue = false;
};
using Spellings = std::map<std::string, Spelling>;  // by long name

std::string SourceFile(const std::string& relative) {
  std::ifstream in(std::string(VARNOP_SOURCE_DIR) + "/" + relative);
  if (!in) throw std::runtime_error("cannot read " + relative);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// "-s, --size=MB   chunk size ..." or "      --start=N   ...": the option list.
Spellings FromHelp(const std::string& text) {
  static const std::regex kEntry("  (?:-([A-Za-z0-9]), |    )--([a-z][a-z0-9-]*)(=\\S+)?(?: .*)?");
  Spellings spellings;
  std::smatch found;
  for (const std::string& line : Lines(text))
    if (std::regex_match(line, found, kEntry))
      spellings[found[2]] = {found[1].length() ? found[1].str()[0] : '\0', found[3].matched};
  return spellings;
}

// The tag line after each .TP of the OPTIONS section, read without its
// macros, quotes and escapes: ".BR \-s ", " \-\-size =\fIMB\fR" is "-s,--size=MB".
std::string PlainTag(std::string tag) {
  tag = std::regex_replace(tag, std::regex("^\\.[A-Z]+ "), "");
  tag = std::regex_replace(tag, std::regex("\\\\f[BIRP]|\\\\&|\"| "), "");
  return std::regex_replace(tag, std::regex("\\\\-"), "-");
}

Spellings FromManPage(const std::string& text) {
  static const std::regex kTag("(?:-([A-Za-z0-9]),)?--([a-z][a-z0-9-]*)(=.+)?");
  Spellings spellings;
  bool inOptions = false;
  std::vector<std::string> lines = Lines(text);
  for (size_t at = 0; at + 1 < lines.size(); ++at) {
    if (lines[at].rfind(".SH", 0) == 0) inOptions = lines[at] == ".SH OPTIONS";
    if (!inOptions || lines[at] != ".TP") continue;
    std::string tag = PlainTag(lines[at + 1]);
    std::smatch found;
    if (!std::regex_match(tag, found, kTag)) throw std::runtime_error("an OPTIONS entry names no option: " + tag);
    spellings[found[2]] = {found[1].length() ? found[1].str()[0] : '\0', found[3].matched};
  }
  return spellings;
}

// Every --word the completion offers; an option that takes a value is one
// whose spellings form a pattern of `case $prev`, where "-s | --size)" lets
// the value be typed. Only those patterns name the short forms.
Spellings FromCompletion(const std::string& text) {
  static const std::regex kLong("--([a-z][a-z0-9-]*)");
  static const std::regex kValuePattern(" *((?:--?[a-z][a-z0-9-]*)(?: \\| --?[a-z][a-z0-9-]*)*)\\).*");
  static const std::regex kShortAndLong("-([A-Za-z0-9]) \\| --([a-z][a-z0-9-]*)");
  Spellings spellings;
  for (std::sregex_iterator word(text.begin(), text.end(), kLong), end; word != end; ++word) spellings[(*word)[1]];
  std::smatch found;
  for (const std::string& line : Lines(text)) {
    if (!std::regex_match(line, found, kValuePattern)) continue;
    std::string pattern = found[1];
    for (std::sregex_iterator word(pattern.begin(), pattern.end(), kLong), end; word != end; ++word)
      spellings[(*word)[1]].takesValue = true;
    for (std::sregex_iterator pair(pattern.begin(), pattern.end(), kShortAndLong), end; pair != end; ++pair)
      spellings[(*pair)[2]].letter = (*pair)[1].str()[0];
  }
  return spellings;
}

// What the table declares, as a document of the given kind would spell it:
// the completion names a short form only where a value follows.
Spellings Declared(bool lettersOnlyWithValues) {
  Spellings spellings;
  for (const cli::DeclaredOption& option : cli::DeclaredOptions()) {
    bool letterShown = option.letter && (option.takesValue || !lettersOnlyWithValues);
    spellings[option.longName] = {letterShown ? option.letter : '\0', option.takesValue};
  }
  return spellings;
}

struct DocumentCase {
  const char* label;
  const char* where;  // the file a fix goes into
  std::function<Spellings()> read;
  bool lettersOnlyWithValues;
  // How to add an option the document lacks.
  std::function<std::string(const std::string& name, const Spelling& spelling)> howToAdd;
};

void PrintTo(const DocumentCase& c, std::ostream* out) { *out << c.label; }

std::string ShortPart(const Spelling& spelling, const std::string& form) {
  return spelling.letter ? std::string(1, spelling.letter) + form : "";
}

const DocumentCase kDocuments[] = {
    {"HelpText", "kHelpText in src/cli/CommandLine.cpp", [] { return FromHelp(cli::kHelpText); }, false,
     [](const std::string& name, const Spelling& spelling) {
       return "a line \"  " + (spelling.letter ? "-" + ShortPart(spelling, ", ") : std::string("    ")) + "--" + name +
              (spelling.takesValue ? "=VALUE" : "") + "  what it does\" to the option list";
     }},
    {"ManualPage", "packaging/man/varnop-cli.1.in",
     [] { return FromManPage(SourceFile("packaging/man/varnop-cli.1.in")); }, false,
     [](const std::string& name, const Spelling& spelling) {
       std::string escaped = std::regex_replace(name, std::regex("-"), "\\-");
       std::string tag =
           spelling.letter ? ".BR \\-" + ShortPart(spelling, " \", \" ") + "\\-\\-" + escaped : ".B \\-\\-" + escaped;
       if (spelling.takesValue) tag += spelling.letter ? " =\\fIVALUE\\fR" : "= VALUE";
       if (spelling.takesValue && !spelling.letter) tag = ".BI \\-\\-" + escaped + "= VALUE";
       return "\".TP\", then \"" + tag + "\" and its description to the OPTIONS section";
     }},
    {"Completion", "packaging/completion/varnop-cli",
     [] { return FromCompletion(SourceFile("packaging/completion/varnop-cli")); }, true,
     [](const std::string& name, const Spelling& spelling) {
       std::string add = "--" + name + " to the options offered for the operations it applies to";
       if (spelling.takesValue)
         add += ", and \"" + (spelling.letter ? "-" + ShortPart(spelling, " | ") : std::string()) + "--" + name +
                "\" to a `case $prev` pattern so that its value is typed, not an option";
       return add;
     }},
};

std::string Described(const std::string& name, const Spelling& spelling) {
  return "--" + name + (spelling.letter ? std::string(" (-") + spelling.letter + ")" : std::string()) +
         (spelling.takesValue ? " with a value" : " without a value");
}

class OptionDocuments : public ::testing::TestWithParam<DocumentCase> {};

TEST_P(OptionDocuments, NameExactlyTheDeclaredOptions) {
  const DocumentCase& c = GetParam();
  Spellings declared = Declared(c.lettersOnlyWithValues);
  Spellings documented = c.read();
  ASSERT_FALSE(documented.empty()) << c.where << " names no option at all: has its layout changed?";
  for (const auto& [name, spelling] : declared) {
    auto found = documented.find(name);
    if (found == documented.end()) {
      ADD_FAILURE() << c.where << " lacks the declared option --" << name << ": add " << c.howToAdd(name, spelling);
    } else if (found->second.letter != spelling.letter || found->second.takesValue != spelling.takesValue) {
      ADD_FAILURE() << c.where << " spells " << Described(name, found->second) << " but the option table (kOptions in "
                    << "src/cli/CommandLine.cpp) declares " << Described(name, spelling) << ": make them agree";
    }
  }
  for (const auto& [name, spelling] : documented)
    if (!declared.count(name))
      ADD_FAILURE() << c.where << " names --" << name << ", which the option table (kOptions in "
                    << "src/cli/CommandLine.cpp) does not declare: declare it there or remove it from " << c.where;
}

INSTANTIATE_TEST_SUITE_P(Documents, OptionDocuments, ::testing::ValuesIn(kDocuments), LabelOf<DocumentCase>);

// getopt takes the short forms from a string of their own, beside the table.
TEST(OptionTable, ShortFormsAgreeWithTheLettersGivenToGetopt) {
  std::string expected;
  for (const cli::DeclaredOption& option : cli::DeclaredOptions())
    if (option.letter) expected += std::string(1, option.letter) + (option.takesValue ? ":" : "");
  EXPECT_EQ(cli::ShortOptionLetters(), expected)
      << "kShortOptions in src/cli/CommandLine.cpp must list each letter of kOptions in its order, with ':' after "
         "the letter of an option that takes a value";
}

// The readers above would let every document pass if they found nothing:
// each is shown to read a known spelling of each kind.
TEST(OptionDocumentReaders, ReadEachKindOfEntry) {
  Spellings help = FromHelp("  -s, --size=MB      size\n      --start=N   from\n      --delete\n  0  done\n");
  EXPECT_EQ(help.size(), 3u);
  EXPECT_EQ(help["size"].letter, 's');
  EXPECT_TRUE(help["start"].takesValue);
  EXPECT_FALSE(help["delete"].takesValue);

  Spellings man = FromManPage(
      ".SH OPTIONS\n.TP\n.BR \\-s \", \" \\-\\-size =\\fIMB\\fR\ntext\n.TP\n.BI \\-\\-start= N\n.TP\n"
      ".B \\-\\-allow\\-unequal\n.SH EXIT STATUS\n.TP\n.B 0\n");
  EXPECT_EQ(man.size(), 3u);
  EXPECT_EQ(man["size"].letter, 's');
  EXPECT_TRUE(man["size"].takesValue);
  EXPECT_TRUE(man["start"].takesValue);
  EXPECT_FALSE(man["allow-unequal"].takesValue);

  Spellings completion = FromCompletion(
      "  case $prev in\n    -s | --size | --start) return ;;\n  esac\n  local options='--delete --help'\n"
      "      --) return ;;\n");
  EXPECT_EQ(completion.size(), 4u);
  EXPECT_EQ(completion["size"].letter, 's');
  EXPECT_TRUE(completion["start"].takesValue);
  EXPECT_EQ(completion["start"].letter, '\0');
  EXPECT_FALSE(completion["delete"].takesValue);
}

}  // namespace
}  // namespace varnop::clitest
