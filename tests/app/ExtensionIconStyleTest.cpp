// The overflow icons of menu and tool bars: the same pictures as the built-in style's, read
// without loading the image-format plugins.

#include "app/ExtensionIconStyle.h"

#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QProcess>
#include <QStyleFactory>
#include <QStyleOption>

#include <gtest/gtest.h>

#include <link.h>

#include <cstdlib>
#include <memory>
#include <string>

using namespace fernwick;

namespace {

// Both sides are brought to one pixel format first, because images in different formats compare
// unequal even when they look the same.
QImage imageOf(QPixmap const& pixmap) { return pixmap.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied); }

// Every size, mode and pixel ratio a bar may ask for gives the same pixels from both icons.
void expectSameIcon(QIcon const& ours, QIcon const& theirs)
{
    EXPECT_EQ(ours.availableSizes(), theirs.availableSizes());
    // Ten sizes, four modes and two ratios make 80 combinations; the trace names the one that
    // differs.
    for (int const extent : { 4, 5, 8, 10, 12, 16, 20, 24, 32, 48 }) {
        for (auto const mode : { QIcon::Normal, QIcon::Disabled, QIcon::Active, QIcon::Selected }) {
            for (qreal const ratio : { 1.0, 2.0 }) {
                SCOPED_TRACE(testing::Message() << "extent " << extent << " mode " << mode << " ratio " << ratio);
                QSize const size(extent, extent);
                EXPECT_EQ(ours.actualSize(size, mode), theirs.actualSize(size, mode));
                auto const mine = ours.pixmap(size, ratio, mode);
                auto const built = theirs.pixmap(size, ratio, mode);
                // Checked apart from the pixels: the same picture with another ratio would cover a
                // different area of the bar.
                EXPECT_EQ(mine.devicePixelRatio(), built.devicePixelRatio());
                EXPECT_EQ(imageOf(mine), imageOf(built));
            }
        }
    }
}

// Looks through the shared objects now mapped into the process for one in an imageformats folder,
// which is where Qt keeps its image plugins. It tells that a plugin is loaded, not who asked for
// it, so callers need a process where none was loaded before.
bool imagePluginLoaded()
{
    bool loaded = false;
    ::dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* found) {
            // The null check comes first because a std::string must not be built from a null
            // pointer.
            if (info->dlpi_name && std::string(info->dlpi_name).find("/imageformats/") != std::string::npos)
                *static_cast<bool*>(found) = true;
            // Zero lets the walk go on; any other value would end it.
            return 0;
        },
        &loaded);
    return loaded;
}

}

TEST(ExtensionIconStyle, IconsMatchTheBuiltInStyle)
{
    // The reference is a Fusion style of its own, separate from the one handed to the style under
    // test, so its answers do not pass through the proxy.
    std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    ASSERT_TRUE(fusion);
    // The comparison means something only if the style under test considers Fusion one it covers,
    // so the test stops here otherwise.
    ASSERT_TRUE(app::ExtensionIconStyle::coversStyle(*fusion));
    app::ExtensionIconStyle ours(QStyleFactory::create(QStringLiteral("Fusion")));
    QWidget rightToLeft;
    rightToLeft.setLayoutDirection(Qt::RightToLeft);
    QStyleOption rightToLeftOption;
    rightToLeftOption.direction = Qt::RightToLeft;
    // The icon theme and the layout direction belong to the whole application; the theme is
    // remembered here so that it can be put back after the cases.
    QString const theme = QIcon::themeName();
    struct Case {
        char const* name;
        QStyle::StandardPixmap icon;
        QStyleOption const* option;
        QWidget const* widget;
        Qt::LayoutDirection application;
        char const* iconTheme;
    };
    // A right-to-left direction can come from the option, the widget or the application, and each
    // case turns only one of them round. The theme cases check that both styles choose the same
    // source when a desktop theme is named.
    for (auto const& c : {
             Case { "horizontal", QStyle::SP_ToolBarHorizontalExtensionButton, nullptr, nullptr, Qt::LeftToRight, "" },
             Case { "vertical", QStyle::SP_ToolBarVerticalExtensionButton, nullptr, nullptr, Qt::LeftToRight, "" },
             Case { "right-to-left widget", QStyle::SP_ToolBarHorizontalExtensionButton, nullptr, &rightToLeft,
                 Qt::LeftToRight, "" },
             Case { "right-to-left option", QStyle::SP_ToolBarHorizontalExtensionButton, &rightToLeftOption, nullptr,
                 Qt::LeftToRight, "" },
             Case { "right-to-left application", QStyle::SP_ToolBarHorizontalExtensionButton, nullptr, nullptr,
                 Qt::RightToLeft, "" },
             Case { "desktop icon theme", QStyle::SP_ToolBarHorizontalExtensionButton, nullptr, nullptr,
                 Qt::LeftToRight, "Adwaita" },
             Case { "vertical, desktop icon theme", QStyle::SP_ToolBarVerticalExtensionButton, nullptr, nullptr,
                 Qt::LeftToRight, "Adwaita" },
         }) {
        SCOPED_TRACE(c.name);
        // Direction and theme are set before either style is asked, so both icons are made under
        // the same conditions.
        QGuiApplication::setLayoutDirection(c.application);
        QIcon::setThemeName(QString::fromLatin1(c.iconTheme));
        expectSameIcon(ours.standardIcon(c.icon, c.option, c.widget), fusion->standardIcon(c.icon, c.option, c.widget));
    }
    // Reached even when a case fails, since the ASSERTs come before the first change and a failed
    // EXPECT goes on. Without it later tests would inherit the last case's theme.
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    QIcon::setThemeName(theme);
    // Other icons are the base style's.
    EXPECT_EQ(imageOf(ours.standardIcon(QStyle::SP_DialogOkButton).pixmap(16)),
        imageOf(fusion->standardIcon(QStyle::SP_DialogOkButton).pixmap(16)));
}

// Run in a process of its own (below), where nothing has read a picture yet.
TEST(ExtensionIconStyle, FreshProcessMenuBarLoadsNoImagePlugin)
{
    // The variable is set by the test below when it starts this one. In the ordinary run, other
    // tests may already have loaded a plugin.
    if (!std::getenv("FERNWICK_FRESH_STYLE_PROCESS"))
        GTEST_SKIP() << "runs in its own process";
    // Checks the starting point: with a plugin already present the later check could not tell what
    // the menu bar did.
    ASSERT_FALSE(imagePluginLoaded());
    // Taken before the install, because replacing the application's style can also replace its
    // palette.
    auto const palette = QApplication::palette();
    app::ExtensionIconStyle::install();
    {
        QMainWindow window;
        window.menuBar()->addMenu(QStringLiteral("&Fernwick"));
        window.show();
        // Paints at once instead of at some later turn of the event loop, so the drawing is done
        // before the plugins are looked for.
        window.menuBar()->repaint();
        EXPECT_FALSE(imagePluginLoaded());
    }
    auto const* style = dynamic_cast<app::ExtensionIconStyle*>(QApplication::style());
    ASSERT_TRUE(style);
    EXPECT_EQ(QApplication::palette(), palette);
    app::ExtensionIconStyle::install(); // a second call keeps the one proxy
    EXPECT_EQ(QApplication::style(), style);
    // The base must be the plain style; a second install that wrapped the first proxy would show
    // up here.
    EXPECT_FALSE(dynamic_cast<app::ExtensionIconStyle*>(style->baseStyle()));
}

TEST(ExtensionIconStyle, MenuBarLoadsNoImagePlugin)
{
    // A process started with the variable set does not start another child.
    if (std::getenv("FERNWICK_FRESH_STYLE_PROCESS"))
        GTEST_SKIP();
    QProcess child;
    // Starts from the parent's variables, so the child keeps its display platform and library
    // settings.
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("FERNWICK_FRESH_STYLE_PROCESS"), QStringLiteral("1"));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
        { QStringLiteral("--gtest_filter=ExtensionIconStyle.FreshProcessMenuBarLoadsNoImagePlugin") });
    // The limit is a minute; a child that cannot start fails here as well.
    ASSERT_TRUE(child.waitForFinished(60000));
    auto const output = child.readAll().toStdString();
    EXPECT_EQ(child.exitCode(), 0) << output;
    // The exit code is not enough, because a skipped test or a filter that matches nothing also
    // exits with 0. Only a test that really ran and passed gives this summary line.
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
}
