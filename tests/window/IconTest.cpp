// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
// The window's link to its desktop entry, and its icon: the one of the icon
// theme under the application id when the theme has it, else the renders the
// program carries.
#include <QDir>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>

#include "VarnopConfig.h"
#include "WindowSupport.h"

namespace {

const QString kAppId = QStringLiteral(VARNOP_APP_ID);

// An icon theme of its own in a fresh folder, searched instead of the system's.
class IconTest : public WindowTest {
protected:
  void SetUp() override {
    ASSERT_TRUE(themes_.isValid());
    searchPaths_ = QIcon::themeSearchPaths();
    themeName_ = QIcon::themeName();
    QIcon::setThemeSearchPaths({themes_.path()});
    QIcon::setThemeName(QStringLiteral("hicolor"));
  }
  void TearDown() override {
    WindowTest::TearDown();
    QIcon::setThemeSearchPaths(searchPaths_);
    QIcon::setThemeName(themeName_);
  }

  // Puts a one-colour icon of the given size under the application id into the theme.
  void InstallThemeIcon(int size, QColor colour) {
    QString folder = QStringLiteral("%1x%1/apps").arg(size);
    QDir theme(themes_.path() + QStringLiteral("/hicolor"));
    ASSERT_TRUE(theme.mkpath(folder));
    QFile index(theme.filePath(QStringLiteral("index.theme")));
    ASSERT_TRUE(index.open(QIODevice::WriteOnly));
    index.write(QStringLiteral("[Icon Theme]\nName=hicolor\nDirectories=%1\n\n[%1]\nSize=%2\nType=Fixed\n")
                    .arg(folder)
                    .arg(size)
                    .toUtf8());
    index.close();
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(colour);
    ASSERT_TRUE(image.save(theme.filePath(folder + u'/' + kAppId + QStringLiteral(".png"))));
  }

  static QImage BuiltInRender(int size) {
    return QImage(QStringLiteral(":/icons/hicolor/%1x%1/apps/%2.png").arg(size).arg(kAppId));
  }

  QTemporaryDir themes_;
  QStringList searchPaths_;
  QString themeName_;
};

TEST_F(IconTest, NamesItsDesktopEntryByTheApplicationId) {
  Create();
  EXPECT_EQ(QGuiApplication::desktopFileName(), "io.github.varnop.Varnop");
}

TEST_F(IconTest, TakesTheThemesIconWhenTheThemeHasIt) {
  InstallThemeIcon(32, Qt::red);
  Create();
  QImage shown = form_->windowIcon().pixmap(32, 32).toImage();
  ASSERT_EQ(shown.size(), QSize(32, 32));
  EXPECT_EQ(shown.pixelColor(16, 16), QColor(Qt::red));
  EXPECT_EQ(QApplication::windowIcon().pixmap(32, 32).toImage(), shown) << "the program's icon is the window's";
}

TEST_F(IconTest, CarriesItsRendersForAThemeWithoutIt) {
  Create();
  QIcon icon = form_->windowIcon();
  ASSERT_FALSE(icon.isNull());
  EXPECT_EQ(icon.availableSizes(),
            (QList<QSize>{{16, 16}, {24, 24}, {32, 32}, {48, 48}, {64, 64}, {128, 128}, {256, 256}}));
  for (int size : {16, 32, 256}) {
    QImage render = BuiltInRender(size);
    ASSERT_FALSE(render.isNull()) << size;
    // Compared premultiplied, as the icon keeps them: the edges are half transparent.
    QImage shown = icon.pixmap(size, size).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(shown, render.convertToFormat(QImage::Format_ARGB32_Premultiplied)) << size;
  }
}

// At the small sizes the edges and gaps lie on whole pixels: only the rounded
// corners are half covered. A drawing whose grid falls on half pixels softens
// whole edges (the large drawing rendered at 24 has 90 such pixels).
struct SharpSize {
  int size;
  int softPixelsAtMost;
};
std::string RowName(const SharpSize& row) { return std::to_string(row.size) + "px"; }
void PrintTo(const SharpSize& row, std::ostream* out) { *out << RowName(row); }

class SharpIconTest : public IconTest, public ::testing::WithParamInterface<SharpSize> {};

TEST_P(SharpIconTest, EdgesOnWholePixels) {
  QImage render = BuiltInRender(GetParam().size).convertToFormat(QImage::Format_ARGB32);
  ASSERT_FALSE(render.isNull());
  int soft = 0;
  for (int y = 0; y < render.height(); ++y)
    for (int x = 0; x < render.width(); ++x) soft += qAlpha(render.pixel(x, y)) % 255 != 0;
  EXPECT_LE(soft, GetParam().softPixelsAtMost);
}

INSTANTIATE_TEST_SUITE_P(Window, SharpIconTest, ::testing::Values(SharpSize{16, 16}, SharpSize{24, 16}),
                         [](const auto& row) { return RowName(row.param); });

}  // namespace
