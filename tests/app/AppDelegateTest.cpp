// The launch sequence and the main window, on the offscreen platform with a 1920 x 1080 screen.

#include "app/AppDelegate.h"
#include "platform/Folders.h"
#include "support/TestSupport.h"
#include "views/ViewWidgets.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QScreen>
#include <QWindow>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace fernwick;
using namespace std::chrono_literals;

namespace {

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string readFile(std::filesystem::path const& path)
{
    std::ifstream file(path);
    std::stringstream content;
    content << file.rdbuf();
    return content.str();
}

// A resource folder and a home of its own for each test (no window place or data kept by
// another), with or without a bundle.
class ResourceFolder {
public:
    // Must be made inside a running test, whose name becomes the folder's, and before the launch
    // that looks for the bundle. The folder is emptied first, so a bundle left by an earlier run
    // cannot turn up in the test that wants none; std::nullopt writes no main.jsbundle at all.
    explicit ResourceFolder(std::optional<std::string> appScript)
    {
        m_path = std::filesystem::current_path() / "test-resources"
            / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::filesystem::remove_all(m_path);
        std::filesystem::create_directories(m_path);
        if (appScript) {
            std::ofstream bundle(m_path / "main.jsbundle");
            // The library goes first because the app script uses Fernwick and roots as soon as it
            // is evaluated. The line break keeps the two texts apart if the library ends without
            // one.
            bundle << readFile(std::filesystem::path(FERNWICK_BINARY_DIR) / "js" / "fernwick-library.js") << "\n"
                   << *appScript;
        }
        platform::overrideResourceFolder(m_path);
    }
    // The override outlives the object unless it is cleared. The tests declare this object before
    // the delegate, so the delegate is destroyed while the folder is still in force.
    ~ResourceFolder() { platform::overrideResourceFolder({}); }

private:
    test::TemporaryHome m_home;
    std::filesystem::path m_path;
};

// Shows how many initial properties the root component got, and counts presses of a button.
constexpr char const* probeApp = R"JS(
function Probe(props) {
  var count = Fernwick.useState(0);
  return Fernwick.h(Fernwick.View, null,
    Fernwick.h(Fernwick.Text, { testId: 'props' }, 'props:' + Object.keys(props).length),
    Fernwick.h(Fernwick.Text, { testId: 'count' }, 'count:' + count[0]),
    Fernwick.h(Fernwick.Button, { testId: 'click', title: 'Press', onClick: function () { count[1](count[0] + 1); } }));
}
roots.mount('Fernwick', Probe);
)JS";

// Relies on the host giving each widget its testId as object name. Searches all descendants but
// not the root itself; null when none matches.
QWidget* findByTestId(QWidget* root, QString const& id)
{
    for (auto* child : root->findChildren<QWidget*>()) {
        if (child->objectName() == id)
            return child;
    }
    return nullptr;
}

// Gives an empty string while the view does not exist or is no text view, so a polling condition
// can call it before the script has rendered.
QString labelText(QWidget* root, QString const& id)
{
    auto* text = dynamic_cast<host::views::TextWidget*>(findByTestId(root, id));
    return text ? text->text() : QString();
}

}

TEST(AppDelegate, MainWindowIsTitledSizedCentredAndKey)
{
    ResourceFolder resources(probeApp);
    app::AppDelegate delegate;
    delegate.applicationDidFinishLaunching();
    auto* window = delegate.mainWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), "Fernwick");
    // Showing and focusing need the event loop to run, so both are waited for together before the
    // geometry is measured.
    EXPECT_TRUE(test::pumpUntil(
        [&] { return window->isVisible() && QGuiApplication::focusWindow() == window->windowHandle(); }));
    // The size is that of the content; the centring below is measured on the frame, which may
    // include a title bar.
    EXPECT_EQ(delegate.rootView()->size(), QSize(1024, 768));
    auto flags = window->windowFlags();
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_TRUE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(flags & Qt::WindowMaximizeButtonHint);
    auto screenCentre = window->screen()->availableGeometry().center();
    auto windowCentre = window->frameGeometry().center();
    // QRect::center works in whole pixels: a 1920-pixel-wide area starting at 0 has its centre at
    // 959. An odd frame width or height can therefore miss by one.
    EXPECT_LE(std::abs(screenCentre.x() - windowCentre.x()), 1);
    EXPECT_LE(std::abs(screenCentre.y() - windowCentre.y()), 1);
}

TEST(AppDelegate, RootComponentRendersWithEmptyPropertiesAndGetsEvents)
{
    ResourceFolder resources(probeApp);
    app::AppDelegate delegate;
    delegate.applicationDidFinishLaunching();
    auto* root = delegate.rootView();
    // The probe prints the number of property keys, so props:0 shows both that the root rendered
    // and that it got an empty object. On failure the label's last text is printed.
    ASSERT_TRUE(test::pumpUntil([&] { return labelText(root, "props") == "props:0"; }))
        << labelText(root, "props").toStdString();
    auto* button = qobject_cast<QPushButton*>(findByTestId(root, "click"));
    ASSERT_NE(button, nullptr);
    button->click();
    // The count has to appear before the next click: the handler adds 1 to the value of the render
    // it was made in, so a second click on the old handler would give 1 again.
    EXPECT_TRUE(test::pumpUntil([&] { return labelText(root, "count") == "count:1"; }));
    button->click();
    EXPECT_TRUE(test::pumpUntil([&] { return labelText(root, "count") == "count:2"; }));
}

TEST(AppDelegate, ClosingTheWindowLeavesTheApplicationRunning)
{
    ResourceFolder resources(probeApp);
    app::AppDelegate delegate;
    delegate.applicationDidFinishLaunching();
    bool quitting = false;
    // The slot refers to a local variable while qApp outlives the test, hence the disconnect at
    // the end. The checks in between are all EXPECTs, which do not leave the test early.
    auto connection = QObject::connect(qApp, &QCoreApplication::aboutToQuit, [&] { quitting = true; });
    EXPECT_FALSE(QApplication::quitOnLastWindowClosed());
    delegate.mainWindow()->close();
    // That something does not happen cannot be waited for, so the event loop runs for a fixed time
    // in which a quit would arrive.
    test::pumpFor(100ms);
    EXPECT_FALSE(quitting);
    // The closed window is hidden, not destroyed: the delegate still hands it out and it can be
    // shown again.
    EXPECT_FALSE(delegate.mainWindow()->isVisible());
    EXPECT_NE(delegate.runtime(), nullptr);
    // A later launch asks for the window: the same window and runtime come back.
    auto runtime = delegate.runtime();
    delegate.showMainWindow();
    EXPECT_TRUE(test::pumpUntil([&] { return delegate.mainWindow()->isVisible(); }));
    EXPECT_EQ(delegate.runtime(), runtime);
    QObject::disconnect(connection);
}

TEST(AppDelegate, ASecondLaunchKeepsTheOneRuntime)
{
    ResourceFolder resources(probeApp);
    app::AppDelegate delegate;
    delegate.applicationDidFinishLaunching();
    auto first = delegate.runtime();
    delegate.applicationDidFinishLaunching();
    EXPECT_EQ(delegate.runtime(), first);
    // The same pointer alone would not rule out a second runtime kept alive elsewhere. The count
    // also requires that the runtimes of earlier tests are gone by now.
    EXPECT_EQ(host::Runtime::liveCount(), 1);
}

TEST(AppDelegate, MissingBundleStillShowsTheWindowWithAMessage)
{
    // Declared before the launch, so that it is already listening when the missing bundle is
    // logged.
    test::LogCapture log;
    ResourceFolder resources(std::nullopt);
    // A static question that depends on the resource folder alone, so it can be asked before there
    // is a delegate.
    EXPECT_FALSE(app::AppDelegate::scriptLocation().has_value());
    app::AppDelegate delegate;
    delegate.applicationDidFinishLaunching();
    EXPECT_TRUE(test::pumpUntil([&] { return delegate.mainWindow()->isVisible(); }));
    auto* message = delegate.rootView()->findChild<QLabel*>("missingBundleMessage");
    ASSERT_NE(message, nullptr);
    EXPECT_TRUE(message->isVisible());
    EXPECT_TRUE(message->text().contains("main.jsbundle"));
    bool logged = false;
    for (auto const& line : log.lines())
        logged = logged || line.find("main.jsbundle is missing") != std::string::npos;
    EXPECT_TRUE(logged);
}
