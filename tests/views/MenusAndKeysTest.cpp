// Menus, shortcuts and keys of the host views: the script's MenuBar in a real window's menu bar,
// items chosen through their actions, context menus, application-wide shortcuts, and the keys
// that focusable views report in the web's terms.

#include "support/ScriptHarness.h"
#include "views/HostViews.h"
#include "views/KeyEvents.h"
#include "views/ViewsExtension.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QShortcut>
#include <QTest>

#include <gtest/gtest.h>

using namespace fernwick;

namespace {

// A main window with the application's own menu, the script's views in it and a runtime behind
// them; `seen` in the script lists the events as "tag name payload".
struct WindowFixture {
    WindowFixture()
    {
        window.resize(400, 300);
        auto* own = window.menuBar()->addMenu(QStringLiteral("&Fernwick"));
        own->addAction(QStringLiteral("&Quit Fernwick"));
        ownMenu = own->menuAction();
        auto root = std::make_unique<QWidget>();
        rootView = root.get();
        window.setCentralWidget(root.release());
        window.show();
        QApplication::setActiveWindow(&window);
        views->attachRoot(rootView);
        views->setMenuBar(window.menuBar());
        harness.run("globalThis.seen = []; __fernwickNative.viewsSetHandler((tag, name, payload) => {"
                    "  if (tag !== 0 && name !== 'focus' && name !== 'blur') seen.push(tag + ' ' + name + ' ' + "
                    "JSON.stringify(payload)); });");
    }

    void commit(std::string const& operations)
    {
        harness.run("__fernwickNative.commitViews([" + operations + "]);");
        settle();
    }
    void settle() { ASSERT_TRUE(harness.await("new Promise(r => setTimeout(() => r(true), 30))").settled); }
    // The events seen since the last call, one a line.
    std::string seen()
    {
        auto result = harness.await("new Promise(r => setTimeout(() => r(seen.splice(0).join('\\n')), 50))");
        return result.settled ? result.value.asString() : "(script did not answer)";
    }
    QAction* action(char const* name) const { return window.findChild<QAction*>(QString::fromLatin1(name)); }
    QStringList barTitles() const
    {
        QStringList titles;
        for (auto* entry : window.menuBar()->actions())
            titles << entry->text();
        return titles;
    }

    std::shared_ptr<host::HostViews> views = std::make_shared<host::HostViews>();
    test::ScriptHarness harness { {}, { host::viewsExtension(views) } };
    QMainWindow window;
    QWidget* rootView = nullptr;
    QAction* ownMenu = nullptr;
};

QStringList titlesOf(QMenu const& menu)
{
    QStringList titles;
    for (auto* entry : menu.actions())
        titles << (entry->isSeparator() ? QStringLiteral("-") : entry->text());
    return titles;
}

}

TEST(Menus, TheScriptsMenuBarReplacesTheApplicationsMenuWhileItIsThere)
{
    WindowFixture f;
    f.commit(
        "['create', 1, 'MenuBar', {}],"
        "['create', 2, 'Menu', {title: '&File'}],"
        "['create', 3, 'MenuItem', {text: '&New', shortcut: 'Ctrl+N', testId: 'new', onClick: true}],"
        "['create', 4, 'MenuItem', {text: 'Save &As', shortcut: 'Ctrl+Shift+S', disabled: true, testId: 'saveAs'}],"
        "['create', 5, 'MenuSeparator', {}],"
        "['create', 6, 'Menu', {title: 'Recent'}],"
        "['create', 7, 'MenuItem', {text: 'notes.txt', testId: 'recent'}],"
        "['create', 8, 'MenuItem', {role: 'quit', testId: 'quit'}],"
        "['create', 9, 'Menu', {title: '&View'}],"
        "['create', 10, 'MenuItem', {text: 'Wrap', checked: false, testId: 'wrap'}],"
        "['create', 11, 'View', {style: {height: 40}, testId: 'page'}],"
        "['insert', 6, 7, null],"
        "['insert', 2, 3, null], ['insert', 2, 4, null], ['insert', 2, 5, null], ['insert', 2, 6, null],"
        "['insert', 2, 8, null], ['insert', 9, 10, null], ['insert', 1, 2, null], ['insert', 1, 9, null],"
        "['insert', 0, 1, null], ['insert', 0, 11, null]");
    EXPECT_EQ(f.barTitles(), QStringList({ "&File", "&View" }));
    EXPECT_FALSE(f.window.menuBar()->actions().contains(f.ownMenu)) << "the application's menu left the bar";
    auto* file = f.window.menuBar()->actions()[0]->menu();
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(titlesOf(*file), QStringList({ "&New", "Save &As", "-", "Recent", "&Quit" }));
    ASSERT_NE(file->actions()[3]->menu(), nullptr) << "a Menu in a Menu is a submenu";
    EXPECT_EQ(titlesOf(*file->actions()[3]->menu()), QStringList({ "notes.txt" }));
    EXPECT_EQ(f.action("new")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_N));
    EXPECT_EQ(f.action("saveAs")->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    EXPECT_FALSE(f.action("saveAs")->isEnabled());
    EXPECT_EQ(f.action("quit")->shortcut(), QKeySequence(QKeySequence::Quit)) << "a role brings its accelerator";
    EXPECT_TRUE(f.action("wrap")->isCheckable());
    EXPECT_EQ(f.views->frame(11).top(), 0) << "menus take no room in the page";

    // Chosen through its action, or with its accelerator wherever the focus is.
    f.action("new")->trigger();
    f.action("wrap")->trigger();
    EXPECT_EQ(f.seen(), "3 click {}\n10 click {\"checked\":true}");
    QTest::keyClick(f.views->widget(11), Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(f.seen(), "3 click {}");

    // Props change the items in place; items come, go and move in their order.
    f.commit("['props', 4, {disabled: null, text: 'Save as…'}], ['props', 10, {checked: false}],"
             "['create', 12, 'MenuItem', {text: 'Open'}], ['insert', 2, 12, 4], ['remove', 2, 6],"
             "['insert', 2, 3, 5]");
    EXPECT_TRUE(f.action("saveAs")->isEnabled());
    EXPECT_FALSE(f.action("wrap")->isChecked()) << "the script's check wins";
    f.commit("['props', 10, {style: {display: 'none'}}]");
    EXPECT_FALSE(f.action("wrap")->isVisible()) << "hidden as a view is hidden";
    f.commit("['props', 10, {style: {display: null}}]");
    EXPECT_TRUE(f.action("wrap")->isVisible());
    EXPECT_EQ(titlesOf(*file), QStringList({ "Open", "Save as…", "&New", "-", "&Quit" }));

    // Without the script's MenuBar the application's menu is back.
    f.commit("['remove', 0, 1]");
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(f.window.menuBar()->actions(), QList<QAction*>({ f.ownMenu }));
}

TEST(Menus, EditingItemsActOnTheFocusedControlAndAboutNamesTheApp)
{
    WindowFixture f;
    f.commit("['create', 1, 'MenuBar', {}], ['create', 2, 'Menu', {title: '&Edit', testId: 'edit'}],"
             "['create', 3, 'MenuItem', {role: 'selectAll', testId: 'selectAll'}],"
             "['create', 4, 'MenuItem', {role: 'copy', testId: 'copy', onClick: true}],"
             "['create', 5, 'MenuItem', {role: 'cut', testId: 'cut'}],"
             "['create', 6, 'MenuItem', {role: 'paste', testId: 'paste'}],"
             "['create', 7, 'MenuItem', {role: 'undo', text: 'Take back', testId: 'undo'}],"
             "['create', 8, 'MenuItem', {role: 'about', testId: 'about'}],"
             "['create', 9, 'TextInput', {value: 'kept words'}], ['create', 10, 'Button', {title: 'Go'}],"
             "['insert', 2, 3, null], ['insert', 2, 4, null], ['insert', 2, 5, null], ['insert', 2, 6, null],"
             "['insert', 2, 7, null], ['insert', 2, 8, null], ['insert', 1, 2, null], ['insert', 0, 1, null],"
             "['insert', 0, 9, null], ['insert', 0, 10, null]");
    auto* input = qobject_cast<QLineEdit*>(f.views->widget(9));
    ASSERT_NE(input, nullptr);
    EXPECT_EQ(f.action("undo")->text(), "Take back") << "the script's text before the role's";
    EXPECT_EQ(f.action("cut")->text(), "Cu&t");

    input->setFocus();
    input->deselect();
    f.action("selectAll")->trigger();
    EXPECT_EQ(input->selectedText(), "kept words");
    QApplication::clipboard()->clear();
    f.action("copy")->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), "kept words");
    EXPECT_EQ(f.seen(), "3 click {}\n4 click {}") << "a role's item reports its click too";
    f.action("cut")->trigger();
    EXPECT_EQ(input->text(), "");
    f.action("paste")->trigger();
    f.action("paste")->trigger();
    EXPECT_EQ(input->text(), "kept wordskept words");
    f.action("undo")->trigger();
    EXPECT_EQ(input->text(), "kept words");

    // As the menu opens, its editing items say whether they can act on the focused control; a
    // button can do none of them.
    auto* edit = f.window.findChild<QMenu*>(QStringLiteral("edit"));
    ASSERT_NE(edit, nullptr);
    f.views->widget(10)->setFocus();
    Q_EMIT edit->aboutToShow();
    EXPECT_FALSE(f.action("copy")->isEnabled());
    EXPECT_FALSE(f.action("paste")->isEnabled());
    EXPECT_TRUE(f.action("about")->isEnabled());
    input->setFocus();
    input->selectAll();
    Q_EMIT edit->aboutToShow();
    EXPECT_TRUE(f.action("copy")->isEnabled());
    EXPECT_TRUE(f.action("paste")->isEnabled());
    Q_EMIT edit->aboutToHide();
    f.views->widget(10)->setFocus();
    EXPECT_TRUE(f.action("copy")->isEnabled()) << "closed, the items are as the script has them";

    f.action("about")->trigger();
    auto* about = f.window.findChild<QMessageBox*>(QStringLiteral("aboutBox"));
    ASSERT_NE(about, nullptr);
    EXPECT_TRUE(about->isVisible());
    EXPECT_TRUE(about->text().contains("Fernwick")) << about->text().toStdString();
    about->close();
}

TEST(Menus, AMenuInAViewIsItsContextMenuAndItsChildrensToo)
{
    WindowFixture f;
    f.commit("['create', 1, 'View', {style: {height: 100}, testId: 'card'}],"
             "['create', 2, 'Menu', {testId: 'cardMenu'}],"
             "['create', 3, 'MenuItem', {text: 'Delete', testId: 'delete', onClick: true}],"
             "['create', 4, 'View', {style: {height: 40}}],"
             "['create', 5, 'TextInput', {}],"
             "['insert', 2, 3, null], ['insert', 1, 2, null], ['insert', 1, 4, null], ['insert', 0, 1, null],"
             "['insert', 0, 5, null]");
    auto* menu = f.window.findChild<QMenu*>(QStringLiteral("cardMenu"));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(f.views->frame(4).top(), 0) << "the menu takes no room in its view";
    EXPECT_FALSE(f.window.menuBar()->actions().contains(menu->menuAction()));
    struct Case {
        std::int64_t tag;
        char const* where;
        bool opens;
    };
    Case const cases[] = { { 1, "the view", true }, { 4, "a view inside it", true }, { 5, "a view beside it", false } };
    for (auto const& c : cases) {
        auto* widget = f.views->widget(c.tag);
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), widget->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(widget, &event);
        EXPECT_EQ(menu->isVisible(), c.opens) << c.where;
        menu->hide();
    }
    f.action("delete")->trigger();
    EXPECT_EQ(f.seen(), "3 click {}");

    // Without its menu the view has none again: the event goes by, to the window.
    f.commit("['remove', 1, 2]");
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(f.views->widget(1)->contextMenuPolicy(), Qt::DefaultContextMenu);
}

TEST(Shortcuts, AShortcutReportsWhateverHasTheFocusUntilItGoes)
{
    WindowFixture f;
    f.commit("['create', 1, 'Shortcut', {sequence: 'Ctrl+N', onActivated: true}],"
             "['create', 2, 'Shortcut', {sequence: 'Ctrl+Shift+K', disabled: true}],"
             "['create', 3, 'TextInput', {}], ['create', 4, 'Button', {title: 'Go'}],"
             "['insert', 0, 1, null], ['insert', 0, 2, null], ['insert', 0, 3, null], ['insert', 0, 4, null]");
    for (std::int64_t focused : { 3, 4 }) {
        f.views->widget(focused)->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_N, Qt::ControlModifier);
        EXPECT_EQ(f.seen(), "1 activated {}") << "focus on " << focused << "; the key reached no view";
    }
    // Disabled, then enabled with another sequence.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(f.seen(), "");
    f.commit("['props', 2, {disabled: false, sequence: 'Ctrl+J', onActivated: true}]");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_J, Qt::ControlModifier);
    EXPECT_EQ(f.seen(), "2 activated {}");
    // Gone with its view: the key goes to the focused view again.
    f.commit("['remove', 0, 1], ['props', 3, {onKeyDown: true}]");
    f.views->widget(3)->setFocus();
    QTest::keyClick(f.views->widget(3), Qt::Key_N, Qt::ControlModifier);
    auto seen = f.seen();
    EXPECT_EQ(seen.find("activated"), std::string::npos) << seen;
    EXPECT_NE(seen.find("3 keyDown {\"key\":\"n\",\"code\":\"KeyN\",\"ctrlKey\":true"), std::string::npos) << seen;
}

TEST(Keys, KeyCodeAndModifiersAreTheWebsForKeysAndKeyboardNumbers)
{
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        char const* text;
        quint32 scanCode; // the XKB keycode, 0 for none
        char const* webKey;
        char const* webCode;
        char const* held; // the modifiers held as the web says them: c(trl), s(hift), a(lt), m(eta)
    };
    auto const keypad = Qt::KeypadModifier;
    Case const cases[] = {
        { Qt::Key_A, Qt::NoModifier, "a", 0, "a", "KeyA", "" },
        { Qt::Key_A, Qt::ShiftModifier, "A", 0, "A", "KeyA", "s" },
        { Qt::Key_N, Qt::ControlModifier, "\x0e", 0, "n", "KeyN", "c" },
        { Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier, "\x13", 0, "S", "KeyS", "cs" },
        { Qt::Key_F, Qt::AltModifier, "f", 0, "f", "KeyF", "a" },
        { Qt::Key_L, Qt::MetaModifier, "l", 0, "l", "KeyL", "m" },
        { Qt::Key_1, Qt::NoModifier, "1", 0, "1", "Digit1", "" },
        { Qt::Key_Exclam, Qt::ShiftModifier, "!", 0, "!", "Digit1", "s" },
        { Qt::Key_7, keypad, "7", 0, "7", "Numpad7", "" },
        { Qt::Key_Plus, keypad, "+", 0, "+", "NumpadAdd", "" },
        { Qt::Key_Space, Qt::NoModifier, " ", 0, " ", "Space", "" },
        { Qt::Key_Return, Qt::NoModifier, "\r", 0, "Enter", "Enter", "" },
        { Qt::Key_Enter, keypad, "\r", 0, "Enter", "NumpadEnter", "" },
        { Qt::Key_Return, Qt::ControlModifier, "\r", 0, "Enter", "Enter", "c" },
        { Qt::Key_Escape, Qt::NoModifier, "\x1b", 0, "Escape", "Escape", "" },
        { Qt::Key_Backspace, Qt::NoModifier, "\b", 0, "Backspace", "Backspace", "" },
        { Qt::Key_Tab, Qt::NoModifier, "\t", 0, "Tab", "Tab", "" },
        { Qt::Key_Backtab, Qt::ShiftModifier, "", 0, "Tab", "Tab", "s" },
        { Qt::Key_Left, Qt::NoModifier, "", 0, "ArrowLeft", "ArrowLeft", "" },
        { Qt::Key_PageDown, Qt::ControlModifier, "", 0, "PageDown", "PageDown", "c" },
        { Qt::Key_F5, Qt::NoModifier, "", 0, "F5", "F5", "" },
        { Qt::Key_Comma, Qt::NoModifier, ",", 0, ",", "Comma", "" },
        // A modifier's own key counts it held as it goes down, whatever the platform reported.
        { Qt::Key_Control, Qt::NoModifier, "", 0, "Control", "ControlLeft", "c" },
        { Qt::Key_Shift, Qt::NoModifier, "", 0, "Shift", "ShiftLeft", "s" },
        { Qt::Key_Meta, Qt::NoModifier, "", 0, "Meta", "MetaLeft", "m" },
        // The keyboard's own numbers say which key it is whatever the layout: a German keyboard's
        // Z is where a US keyboard has Y, and the right Control is not the left.
        { Qt::Key_Z, Qt::NoModifier, "z", 21 + 8, "z", "KeyY", "" },
        { Qt::Key_Control, Qt::NoModifier, "", 97 + 8, "Control", "ControlRight", "c" },
        { Qt::Key_Enter, keypad, "\r", 96 + 8, "Enter", "NumpadEnter", "" },
        { Qt::Key_Odiaeresis, Qt::NoModifier, "ö", 39 + 8, "ö", "Semicolon", "" },
    };
    for (auto const& c : cases) {
        QKeyEvent event(QEvent::KeyPress, c.key, c.modifiers, c.scanCode, 0, 0, QString::fromUtf8(c.text));
        auto const payload = host::views::keyEventPayload(event, true);
        auto flag = [&](char const* name) { return payload.find(name)->asBool(); };
        std::string held;
        for (auto [name, letter] :
            { std::pair { "ctrlKey", 'c' }, { "shiftKey", 's' }, { "altKey", 'a' }, { "metaKey", 'm' } }) {
            if (flag(name))
                held += letter;
        }
        auto const what = std::string(c.webKey) + " " + c.webCode;
        EXPECT_EQ(payload.find("key")->asString(), c.webKey) << what;
        EXPECT_EQ(payload.find("code")->asString(), c.webCode) << what;
        EXPECT_EQ(held, c.held) << what;
        EXPECT_FALSE(flag("repeat")) << what;
    }
}

TEST(Keys, FocusableViewsReportTheirKeysWithTheModifiersHeld)
{
    WindowFixture f;
    f.commit("['create', 1, 'TextInput', {onKeyDown: true, onKeyUp: true}],"
             "['create', 2, 'Button', {title: 'Go', onKeyDown: true}],"
             "['create', 3, 'MouseArea', {style: {height: 20}, onKeyDown: true}],"
             "['create', 4, 'ScrollView', {style: {height: 40}, onKeyDown: true}],"
             "['create', 5, 'View', {style: {height: 20}, tabIndex: 0, onKeyDown: true}],"
             "['create', 6, 'View', {style: {height: 20}, tabIndex: -1}],"
             "['create', 7, 'TextInput', {}],"
             "['insert', 0, 1, null], ['insert', 0, 2, null], ['insert', 0, 3, null], ['insert', 0, 4, null],"
             "['insert', 0, 5, null], ['insert', 0, 6, null], ['insert', 0, 7, null]");
    EXPECT_EQ(f.views->widget(5)->focusPolicy(), Qt::StrongFocus);
    EXPECT_EQ(f.views->widget(6)->focusPolicy(), Qt::ClickFocus);
    for (std::int64_t tag : { 1, 2, 3, 4, 5 }) {
        f.views->widget(tag)->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), f.views->widget(tag)) << tag;
        QTest::keyClick(f.views->widget(tag), 'B', Qt::AltModifier | Qt::ShiftModifier);
        auto const seen = f.seen();
        // The modifiers go down first, each a key of its own.
        auto const down = std::to_string(tag)
            + " keyDown {\"key\":\"B\",\"code\":\"KeyB\",\"ctrlKey\":false,"
              "\"shiftKey\":true,\"altKey\":true,\"metaKey\":false,\"repeat\":false}";
        EXPECT_NE(seen.find(down), std::string::npos) << seen;
        EXPECT_EQ(seen.find("keyUp") != std::string::npos, tag == 1) << "keyUp only where handled: " << seen;
    }
    // A held key repeats; a modifier's own key counts it held as it goes down, and not as it comes up.
    f.views->widget(1)->setFocus();
    QKeyEvent repeated(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"), true);
    QApplication::sendEvent(f.views->widget(1), &repeated);
    QTest::keyPress(f.views->widget(1), Qt::Key_Shift, Qt::NoModifier);
    QTest::keyRelease(f.views->widget(1), Qt::Key_Shift, Qt::ShiftModifier);
    auto const seen = f.seen();
    EXPECT_NE(seen.find("1 keyDown {\"key\":\"x\",\"code\":\"KeyX\",\"ctrlKey\":false,\"shiftKey\":false,"
                        "\"altKey\":false,\"metaKey\":false,\"repeat\":true}"),
        std::string::npos)
        << seen;
    EXPECT_NE(seen.find("1 keyDown {\"key\":\"Shift\",\"code\":\"ShiftLeft\",\"ctrlKey\":false,\"shiftKey\":true,"),
        std::string::npos)
        << seen;
    EXPECT_NE(seen.find("1 keyUp {\"key\":\"Shift\",\"code\":\"ShiftLeft\",\"ctrlKey\":false,\"shiftKey\":false,"),
        std::string::npos)
        << seen;
    // Without a handler, nothing crosses.
    f.views->widget(7)->setFocus();
    QTest::keyClick(f.views->widget(7), Qt::Key_B);
    EXPECT_EQ(f.seen(), "7 change {\"text\":\"b\"}");
}

TEST(Keys, MouseAreasAndButtonsArePressedBySpaceAndEnterOnlyWithoutModifiers)
{
    WindowFixture f;
    f.commit("['create', 1, 'MouseArea', {style: {height: 30}, onClick: true}],"
             "['create', 2, 'Button', {title: 'Go', onClick: true}],"
             "['insert', 0, 1, null], ['insert', 0, 2, null]");
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool presses;
    };
    Case const cases[] = {
        { Qt::Key_Space, Qt::NoModifier, true },
        { Qt::Key_Return, Qt::NoModifier, true },
        { Qt::Key_Enter, Qt::KeypadModifier, true },
        { Qt::Key_Space, Qt::ControlModifier, false },
        { Qt::Key_Space, Qt::ShiftModifier, false },
        { Qt::Key_Return, Qt::AltModifier, false },
        { Qt::Key_Return, Qt::ControlModifier, false },
        { Qt::Key_Enter, Qt::KeypadModifier | Qt::ShiftModifier, false },
        { Qt::Key_A, Qt::NoModifier, false },
    };
    for (auto const& c : cases) {
        for (std::int64_t tag : { 1, 2 }) {
            auto* widget = f.views->widget(tag);
            widget->setFocus();
            QTest::keyClick(widget, c.key, c.modifiers);
        }
        // A button shows itself pressed for a moment before it reports the press.
        auto result = f.harness.await("new Promise(r => setTimeout(() => r(seen.splice(0).filter(e => / click /"
                                      ".test(e)).map(e => e.split(' ')[0]).join(',')), 300))");
        ASSERT_TRUE(result.settled);
        EXPECT_EQ(result.value.asString(), c.presses ? "1,2" : "")
            << QKeySequence(c.key | c.modifiers).toString().toStdString();
    }
}
