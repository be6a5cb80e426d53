// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
//
// The window as a screen reader reads it through Qt's accessibility
// interface: every control has a name of its own, and what is drawn is
// unchanged ("..." stays "...", no label is tied to a box).
#include <QAccessible>
#include <QLineEdit>
#include <QProgressBar>
#include <QSet>

#include "WindowSupport.h"
#include "widgets/AutoSizeLabel.h"
#include "widgets/PushButton.h"

namespace {

// Checks what Qt's accessibility interface reports for the window. The parameterised test takes a
// row of expected role, name and description, finds the widget by its object name and compares the
// texts exactly. A second test walks the whole tree for missing or repeated names, so it also
// covers controls that have no row. The last one makes sure that button texts and labels stay as
// they were and that the status line and the bar report the current state of a run. Each test
// builds its window with Create before it asks for an interface.
struct Spoken {
  const char* object;
  QAccessible::Role role;
  const char* name;
  const char* description;  // "" for none
};

// GoogleTest prints a failing row through this operator; the object name is enough to find the
// row.
std::ostream& operator<<(std::ostream& out, const Spoken& s) { return out << s.object; }

class AccessibleNameTest : public WindowTest, public ::testing::WithParamInterface<Spoken> {};

TEST_P(AccessibleNameTest, TellsTheControlApart) {
  const Spoken& s = GetParam();
  Create();
  ShowAndActivate();
  auto* widget = form_->findChild<QWidget*>(QString::fromLatin1(s.object));
  ASSERT_NE(widget, nullptr);
  QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(widget);
  ASSERT_NE(spoken, nullptr);
  EXPECT_EQ(spoken->role(), s.role);
  EXPECT_EQ(spoken->text(QAccessible::Name), QString::fromUtf8(s.name));
  EXPECT_EQ(spoken->text(QAccessible::Description), QString::fromUtf8(s.description));
}

INSTANTIATE_TEST_SUITE_P(
    Window, AccessibleNameTest,
    ::testing::Values(Spoken{"SliceFile", QAccessible::EditableText, "File to slice", ""},
                      Spoken{"Button1", QAccessible::Button, "Browse for the file to slice", ""},
                      Spoken{"Edit2", QAccessible::EditableText, "Chunk size in megabytes",
                             "The size of each chunk file, in megabytes"},
                      Spoken{"Button4", QAccessible::Button, "Slice", "Cut the file into chunk files"},
                      Spoken{"CheckBox1", QAccessible::CheckBox, "Delete Source File",
                             "Delete the file to slice once its chunks are written"},
                      Spoken{"UnsliceFile", QAccessible::EditableText, "File to unslice",
                             "The first chunk of the series, ending in .000"},
                      Spoken{"Button2", QAccessible::Button, "Browse for the file to unslice", ""},
                      Spoken{"Button5", QAccessible::Button, "Unslice", "Join the chunk files back into one file"},
                      Spoken{"CheckBox2", QAccessible::CheckBox, "Delete Source Files",
                             "Delete the chunk files once they are joined"},
                      Spoken{"ProgressBar", QAccessible::ProgressBar, "Progress", ""},
                      Spoken{"Label3", QAccessible::StaticText, "File to slice:", ""}),
    [](const auto& row) { return std::string(row.param.object); });

// Every interface under `root`, depth first.
void Collect(QAccessibleInterface* root, std::vector<QAccessibleInterface*>& all) {
  // The root itself goes in first, so the window's own interface is part of the list. The root
  // must not be null, as it is dereferenced next; children are checked before the recursion.
  all.push_back(root);
  for (int i = 0; i < root->childCount(); ++i) {
    if (QAccessibleInterface* child = root->child(i)) Collect(child, all);
  }
}

// Picks the roles that need a distinct name. The progress bar counts too, although a user cannot
// change it; static labels do not.
bool TakesInput(QAccessible::Role role) {
  return role == QAccessible::EditableText || role == QAccessible::Button || role == QAccessible::CheckBox ||
         role == QAccessible::ProgressBar || role == QAccessible::PageTab;
}

TEST_F(WindowTest, EveryControlOfTheTreeHasANameOfItsOwn) {
  Create();
  ShowAndActivate();
  std::vector<QAccessibleInterface*> all;
  Collect(QAccessible::queryAccessibleInterface(form_.get()), all);
  // The "Slice" tab and the "Slice" button share a name; their roles tell them apart.
  QSet<QString> names, spoken;
  // Guards against a loop that passes because the tree was short: five controls on the slice tab,
  // four on the unslice tab, two tabs, the bar and Cancel make 13.
  int controls = 0;
  for (QAccessibleInterface* node : all) {
    if (!TakesInput(node->role())) continue;
    ++controls;
    const QString name = node->text(QAccessible::Name);
    // An interface need not stand for a QObject, and object() is then null. The object name only
    // serves the failure messages.
    const QString where = node->object() != nullptr ? node->object()->objectName() : QString();
    EXPECT_FALSE(name.trimmed().isEmpty()) << where.toStdString() << " has no name";
    EXPECT_NE(name, "...") << where.toStdString();
    const QString withRole = name + u'/' + QString::number(node->role());
    EXPECT_FALSE(spoken.contains(withRole)) << name.toStdString() << " twice";
    spoken.insert(withRole);
    // Kept without the role, because the last check asks only whether both words occur.
    names.insert(name);
  }
  // Both tabs' controls, the two tabs themselves, the bar and Cancel are all in the tree.
  EXPECT_GE(controls, 13);
  EXPECT_TRUE(names.contains("Slice") && names.contains("Unslice")) << "the tabs and the run buttons";
}

TEST_F(WindowTest, NamesChangeNothingThatIsDrawn) {
  Create();
  EXPECT_EQ(form_->Button1->text(), "...");
  EXPECT_EQ(form_->Button2->text(), "...");
  // In Qt a label with a buddy takes an ampersand in its text as a shortcut mark, so a buddy could
  // change what is drawn.
  for (AutoSizeLabel* label : {form_->Label2, form_->Label3, form_->Label4}) {
    EXPECT_EQ(label->buddy(), nullptr) << label->objectName().toStdString();
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
  }
  // The status lines speak what they show, whatever it becomes.
  form_->StartProgress("Slicing file \"A&B\"");
  QAccessibleInterface* line = QAccessible::queryAccessibleInterface(form_->StatusLabel1);
  EXPECT_EQ(line->text(QAccessible::Name), "Slicing file \"A&B\"");
  QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(form_->ProgressBar);
  ASSERT_NE(bar->valueInterface(), nullptr);
  form_->SetProgress("Writing chunk 3 of 4", 75);
  // The interface was fetched before SetProgress, so it has to read the bar's value at the time of
  // the call.
  EXPECT_EQ(bar->valueInterface()->currentValue().toInt(), 75);
}

}  // namespace
