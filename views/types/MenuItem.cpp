// "MenuItem": an item of a Menu showing `text`, with the accelerator `shortcut` ("Ctrl+N",
// "Ctrl+Shift+S"), greyed out when `disabled`, and a check mark when `checkable` or given
// `checked`. Choosing it reports click {checked} (checked: whether it is checked now, for a
// checkable item). A `role` makes it a standard item, with the text and accelerator the desktop
// gives that item unless the script gives its own: "quit" ends the application, "about" shows the
// app's name and version, and "cut", "copy", "paste", "undo", "redo" and "selectAll" act on the
// control that has the keyboard focus (greyed out, as the menu opens, when it cannot).

#include "views/HostViews.h"
#include "views/Menus.h"
#include "views/ViewNode.h"
#include "views/ViewType.h"

#include <QAction>
#include <QKeySequence>
#include <QPointer>

#include <utility>

namespace fernwick::host::views::types {

namespace {

    // A role's own text and accelerator.
    std::pair<QString, QKeySequence> roleDefaults(ItemRole role)
    {
        switch (role) {
        case ItemRole::Quit:
            return { QStringLiteral("&Quit"), QKeySequence(QKeySequence::Quit) };
        case ItemRole::About:
            return { QStringLiteral("&About"), {} };
        case ItemRole::Cut:
            return { QStringLiteral("Cu&t"), QKeySequence(QKeySequence::Cut) };
        case ItemRole::Copy:
            return { QStringLiteral("&Copy"), QKeySequence(QKeySequence::Copy) };
        case ItemRole::Paste:
            return { QStringLiteral("&Paste"), QKeySequence(QKeySequence::Paste) };
        case ItemRole::Undo:
            return { QStringLiteral("&Undo"), QKeySequence(QKeySequence::Undo) };
        case ItemRole::Redo:
            return { QStringLiteral("&Redo"), QKeySequence(QKeySequence::Redo) };
        case ItemRole::SelectAll:
            return { QStringLiteral("Select &All"), QKeySequence(QKeySequence::SelectAll) };
        default:
            return {};
        }
    }

    class MenuItem final : public ViewType {
    public:
        [[nodiscard]] bool inPage() const override { return false; }
        [[nodiscard]] bool isMenuPart() const override { return true; }

        QWidget* create(HostViews& views, ViewNode& node, QWidget* parent) const override
        {
            auto* placeholder = menuPlaceholder(parent);
            auto* action = new QAction(placeholder);
            node.action = action;
            QPointer<QAction> guarded(action);
            QObject::connect(action, &QAction::triggered, action, [events = ViewEvents(views, node.tag), guarded] {
                if (!guarded)
                    return;
                auto const role = guarded->property(roleProperty);
                if (role.isValid()) {
                    auto views = events.views();
                    auto* root = views ? views->node(0) : nullptr;
                    runRole(static_cast<ItemRole>(role.toInt()), root ? root->widget.data() : nullptr);
                }
                Object payload;
                if (guarded && guarded->isCheckable())
                    payload.set("checked", Value(guarded->isChecked()));
                events.send("click", Value(std::move(payload)));
            });
            return placeholder;
        }

        void applyProps(HostViews& views, ViewNode& node, PropChanges const& changes) const override
        {
            auto* action = node.action.data();
            if (!action)
                return;
            auto const role = itemRole(node.string("role").toStdString());
            if (changes.touched("role")) {
                if (role == ItemRole::Unknown)
                    views.warnOnce(node.type, "role " + node.string("role").toStdString(),
                        "unknown role \"" + node.string("role").toStdString() + "\"; the item is a plain one");
                if (role == ItemRole::None || role == ItemRole::Unknown)
                    action->setProperty(roleProperty, QVariant());
                else
                    action->setProperty(roleProperty, static_cast<int>(role));
                action->setMenuRole(role == ItemRole::Quit ? QAction::QuitRole
                        : role == ItemRole::About          ? QAction::AboutRole
                                                           : QAction::NoRole);
            }
            auto const [roleText, roleShortcut] = roleDefaults(role);
            if (changes.touched("text") || changes.touched("role"))
                action->setText(node.prop("text") ? node.string("text") : roleText);
            if (changes.touched("shortcut") || changes.touched("role")) {
                if (node.prop("shortcut")) {
                    auto const written = node.string("shortcut");
                    auto const sequence = QKeySequence::fromString(written, QKeySequence::PortableText);
                    if (!written.isEmpty() && (sequence.isEmpty() || sequence[0].key() == Qt::Key_unknown))
                        views.warnOnce(node.type, "shortcut " + written.toStdString(),
                            "the shortcut \"" + written.toStdString() + "\" is not a key sequence; the item has none");
                    action->setShortcut(sequence);
                } else {
                    action->setShortcut(roleShortcut);
                }
            }
            if (changes.touched("checkable") || changes.touched("checked")) {
                auto const* checked = node.prop("checked");
                action->setCheckable(node.flag("checkable") || (checked && checked->isBool()));
                if (checked && checked->isBool())
                    action->setChecked(checked->asBool());
            }
            if (changes.touched("disabled")) {
                action->setProperty(disabledProperty, node.flag("disabled"));
                action->setEnabled(!node.flag("disabled"));
            }
            if (changes.touched("testId"))
                action->setObjectName(node.string("testId"));
        }
    };

}

ViewType const& menuItem()
{
    static MenuItem const type;
    return type;
}

}
