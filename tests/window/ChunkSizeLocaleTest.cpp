// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
//
// The program's own chunk size is written with the locale's decimal
// separator, so the first "Slice" works in every locale; a locale change
// rewrites it only while the user has not edited it.
#include <QLineEdit>

#include "WindowSupport.h"
#include "chunks/rules/ChunkRules.h"
#include "widgets/PushButton.h"

namespace {

struct InitialText {
  const char* locale;
  const char* text;
};

std::ostream& operator<<(std::ostream& out, const InitialText& c) { return out << c.locale; }

class InitialChunkSizeTest : public WindowTest, public ::testing::WithParamInterface<InitialText> {};

TEST_P(InitialChunkSizeTest, IsWrittenWithTheLocalesSeparatorAndSlicesAtOnce) {
  const InitialText& c = GetParam();
  // 1.35 MB is 1415578 bytes: two chunks, the second of 84422.
  WriteFile("source.bin", 1500000);
  QLocale locale(QString::fromLatin1(c.locale));
  Create({"varnop", "/s", Path("source.bin")}, [locale] { return locale; });
  ShowAndActivate();
  EXPECT_EQ(form_->Edit2->text(), QString::fromLatin1(c.text));
  BoxCloser closer;  // the error, if there is one, must not leave the test waiting
  ClickThroughWindow(form_->Button4);
  EXPECT_TRUE(closer.Seen.empty()) << closer.Seen.front().text.toStdString();
  EXPECT_EQ(form_->Button3->text(), "OK");
  EXPECT_EQ(ReadFile("source.bin.000"), Pattern(1500000).substr(0, 1415578));
  EXPECT_EQ(ReadFile("source.bin.001"), Pattern(1500000).substr(1415578));
}

// Arabic writes a separator that is no single byte of the text: "." is read there.
INSTANTIATE_TEST_SUITE_P(Window, InitialChunkSizeTest,
                         ::testing::Values(InitialText{"C", "1.35"}, InitialText{"en_US", "1.35"},
                                           InitialText{"de_DE", "1,35"}, InitialText{"fr_FR", "1,35"},
                                           InitialText{"de_CH", "1.35"}, InitialText{"ar_EG", "1.35"}),
                         [](const auto& row) { return std::string(row.param.locale); });

enum class Route { ToTheApplication, ToTheWindow };

struct LocaleChange {
  const char* name;
  const char* from;
  const char* to;
  Route route;
  const char* typed;  // typed into the box before the change; nullptr for nothing
  const char* shown;  // Edit2 after the change
};

std::ostream& operator<<(std::ostream& out, const LocaleChange& c) { return out << c.name; }

class LocaleChangeTest : public WindowTest, public ::testing::WithParamInterface<LocaleChange> {};

TEST_P(LocaleChangeTest, RewritesOnlyTheProgramsOwnText) {
  const LocaleChange& c = GetParam();
  QLocale current(QString::fromLatin1(c.from));
  Create({"varnop"}, [&current] { return current; });
  ShowAndActivate();
  if (c.typed != nullptr) {
    form_->Edit2->setFocus();
    form_->Edit2->selectAll();
    TypeThroughWindow(form_.get(), QString::fromLatin1(c.typed));
    ASSERT_EQ(form_->Edit2->text(), QString::fromLatin1(c.typed));
  }
  current = QLocale(QString::fromLatin1(c.to));
  QEvent change(QEvent::LocaleChange);
  QCoreApplication::sendEvent(c.route == Route::ToTheApplication ? static_cast<QObject*>(qApp) : form_.get(), &change);
  EXPECT_EQ(form_->Edit2->text(), QString::fromLatin1(c.shown));
  // What the box holds is read with the separator now in force.
  if (c.typed == nullptr) {
    EXPECT_NO_THROW(varnop::ChunkSizeFromText(form_->Edit2->text().toStdString(), app_->DecimalSeparator()));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Window, LocaleChangeTest,
    ::testing::Values(
        LocaleChange{"CommaToPoint", "de_DE", "en_US", Route::ToTheApplication, nullptr, "1.35"},
        LocaleChange{"PointToComma", "en_US", "fr_FR", Route::ToTheApplication, nullptr, "1,35"},
        LocaleChange{"PointToCommaSentToTheWindow", "en_US", "de_DE", Route::ToTheWindow, nullptr, "1,35"},
        LocaleChange{"TwiceBackAndForth", "de_DE", "de_DE", Route::ToTheApplication, nullptr, "1,35"},
        LocaleChange{"EditedTextStays", "de_DE", "en_US", Route::ToTheApplication, "2,5", "2,5"},
        LocaleChange{"EditedToTheSameTextStays", "de_DE", "en_US", Route::ToTheApplication, "1,35", "1,35"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(WindowTest, ASecondLocaleChangeFollowsTheFirst) {
  QLocale current(QStringLiteral("de_DE"));
  Create({"varnop"}, [&current] { return current; });
  for (const char* next : {"en_US", "fr_FR", "C"}) {
    current = QLocale(QString::fromLatin1(next));
    QEvent change(QEvent::LocaleChange);
    QCoreApplication::sendEvent(qApp, &change);
  }
  EXPECT_EQ(form_->Edit2->text(), "1.35");
}

}  // namespace
