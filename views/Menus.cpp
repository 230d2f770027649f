#include "views/Menus.h"

#include "platform/AppIdentity.h"
#include "views/ViewNode.h"
#include "views/ViewWidgets.h"

#include <QAction>
#include <QApplication>
#include <QGridLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>

#include <array>
#include <utility>

namespace fernwick::host::views {

QWidget* menuPlaceholder(QWidget* parent)
{
    auto* placeholder = new QWidget(parent);
    placeholder->setAttribute(Qt::WA_DontShowOnScreen);
    return placeholder;
}

void showChildActions(QWidget& target, ViewNode const& node, QList<QAction*> const& leading)
{
    QList<QAction*> wanted = leading;
    for (auto const* child : node.children) {
        if (child->action)
            wanted.push_back(child->action);
    }
    if (target.actions() == wanted)
        return;
    for (auto* action : target.actions()) {
        if (!wanted.contains(action))
            target.removeAction(action);
    }
    // In order: each wanted action goes before the one that follows it (addAction on one already
    // there would leave it where it is).
    for (auto it = wanted.rbegin(); it != wanted.rend(); ++it) {
        auto const& now = target.actions();
        auto const next = it == wanted.rbegin() ? nullptr : *(it - 1);
        auto const at = now.indexOf(*it);
        if (at >= 0 && ((next && at + 1 < now.size() && now[at + 1] == next) || (!next && at == now.size() - 1)))
            continue;
        if (at >= 0)
            target.removeAction(*it);
        target.insertAction(next, *it);
    }
}

ItemRole itemRole(std::string const& name)
{
    static std::array<std::pair<char const*, ItemRole>, 8> const roles { {
        { "quit", ItemRole::Quit },
        { "about", ItemRole::About },
        { "cut", ItemRole::Cut },
        { "copy", ItemRole::Copy },
        { "paste", ItemRole::Paste },
        { "undo", ItemRole::Undo },
        { "redo", ItemRole::Redo },
        { "selectAll", ItemRole::SelectAll },
    } };
    if (name.empty())
        return ItemRole::None;
    for (auto const& [roleName, role] : roles) {
        if (name == roleName)
            return role;
    }
    return ItemRole::Unknown;
}

namespace {

    constexpr int aboutWidth = 320;

    // What an editing role does on a control of one kind (a line, a text area), and whether it can.
    template<typename Edit> bool editText(Edit& edit, ItemRole role, bool run)
    {
        bool const writable = !edit.isReadOnly();
        bool selected = false;
        if constexpr (std::is_same_v<Edit, QLineEdit>)
            selected = edit.hasSelectedText();
        else
            selected = edit.textCursor().hasSelection();
        bool can = false;
        switch (role) {
        case ItemRole::Cut:
            can = writable && selected;
            if (run && can)
                edit.cut();
            break;
        case ItemRole::Copy:
            can = selected;
            if (run && can)
                edit.copy();
            break;
        case ItemRole::Paste:
            can = writable;
            if (run && can)
                edit.paste();
            break;
        case ItemRole::Undo:
            if constexpr (std::is_same_v<Edit, QLineEdit>)
                can = writable && edit.isUndoAvailable();
            else
                can = writable && edit.document()->isUndoAvailable();
            if (run && can)
                edit.undo();
            break;
        case ItemRole::Redo:
            if constexpr (std::is_same_v<Edit, QLineEdit>)
                can = writable && edit.isRedoAvailable();
            else
                can = writable && edit.document()->isRedoAvailable();
            if (run && can)
                edit.redo();
            break;
        case ItemRole::SelectAll:
            can = true;
            if (run)
                edit.selectAll();
            break;
        default:
            break;
        }
        return can;
    }

    // The editing role on the focused control: whether it can act, and acting when `run`.
    bool editFocused(ItemRole role, bool run)
    {
        auto* focused = QApplication::focusWidget();
        if (auto* line = qobject_cast<QLineEdit*>(focused))
            return editText(*line, role, run);
        if (auto* area = qobject_cast<QPlainTextEdit*>(focused))
            return editText(*area, role, run);
        if (auto* rich = qobject_cast<QTextEdit*>(focused))
            return editText(*rich, role, run);
        if (auto* paragraph = dynamic_cast<TextWidget*>(focused); paragraph && paragraph->isSelectable()) {
            if (role == ItemRole::Copy) {
                if (run)
                    paragraph->copy();
                return !paragraph->selectedText().isEmpty();
            }
            if (role == ItemRole::SelectAll) {
                if (run)
                    paragraph->selectAll();
                return true;
            }
        }
        return false;
    }

}

bool roleAvailable(ItemRole role)
{
    switch (role) {
    case ItemRole::Cut:
    case ItemRole::Copy:
    case ItemRole::Paste:
    case ItemRole::Undo:
    case ItemRole::Redo:
    case ItemRole::SelectAll:
        return editFocused(role, false);
    default:
        return true;
    }
}

void runRole(ItemRole role, QWidget* window)
{
    switch (role) {
    case ItemRole::Quit:
        QApplication::quit();
        break;
    case ItemRole::About: {
        // Not modal, as the window's other questions: the script and the window go on meanwhile.
        auto const& identity = platform::appIdentity();
        auto const name = QString::fromStdString(identity.name);
        auto text = QStringLiteral("<b>%1</b>").arg(name.toHtmlEscaped());
        if (!identity.version.empty())
            text += QStringLiteral("<br>Version %1").arg(QString::fromStdString(identity.version).toHtmlEscaped());
        auto* box = new QMessageBox(QMessageBox::NoIcon, QStringLiteral("About %1").arg(name), text, QMessageBox::Ok,
            window ? window->window() : nullptr);
        box->setInformativeText(QString::fromStdString(identity.id));
        box->setObjectName(QStringLiteral("aboutBox"));
        box->setTextFormat(Qt::RichText);
        box->setIconPixmap(QApplication::windowIcon().pixmap(64, 64));
        // Wide enough for its title ("About …") to show whole on the title bar.
        if (auto* grid = qobject_cast<QGridLayout*>(box->layout()))
            grid->addItem(new QSpacerItem(aboutWidth, 0, QSizePolicy::Minimum, QSizePolicy::Minimum), grid->rowCount(),
                0, 1, grid->columnCount());
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setWindowModality(Qt::NonModal);
        box->show();
        break;
    }
    case ItemRole::None:
    case ItemRole::Unknown:
        break;
    default:
        editFocused(role, true);
        break;
    }
}

}
