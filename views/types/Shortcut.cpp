// "Shortcut": a key sequence (`sequence`, such as "Ctrl+N" or "Ctrl+Shift+S") that reports
// activated whenever the application's window is active, whichever control has the focus, unless
// `disabled`. A key that a shortcut takes does not reach the focused view's onKeyDown. Two
// shortcuts (or a shortcut and a menu item) with the same sequence cancel each other: neither
// reports.

#include "views/HostViews.h"
#include "views/Menus.h"
#include "views/ViewNode.h"
#include "views/ViewType.h"

#include <QKeySequence>
#include <QPointer>
#include <QShortcut>

namespace fernwick::host::views::types {

namespace {

    class Shortcut final : public ViewType {
    public:
        [[nodiscard]] bool inPage() const override { return false; }
        [[nodiscard]] bool isMenuPart() const override { return true; }

        QWidget* create(HostViews& views, ViewNode& node, QWidget* parent) const override
        {
            auto* placeholder = menuPlaceholder(parent);
            // A shortcut listens while the widget it belongs to is shown: the root view's, which is
            // as long as the window. The placeholder, never shown, owns it.
            auto* root = views.node(0);
            auto* owner = root && root->widget ? root->widget.data() : placeholder;
            auto* shortcut = new QShortcut(owner);
            shortcut->setContext(Qt::ApplicationShortcut);
            shortcut->setObjectName(QStringLiteral("shortcut"));
            node.shortcut = shortcut;
            QPointer<QShortcut> guarded(shortcut);
            // Gone with the view: silent at once, deleted by the event loop.
            new OnDestroy(placeholder, [guarded] {
                if (!guarded)
                    return;
                guarded->setEnabled(false);
                guarded->deleteLater();
            });
            QObject::connect(shortcut, &QShortcut::activated, shortcut,
                [events = ViewEvents(views, node.tag)] { events.send("activated"); });
            return placeholder;
        }

        void applyProps(HostViews& views, ViewNode& node, PropChanges const& changes) const override
        {
            auto* shortcut = node.shortcut.data();
            if (!shortcut)
                return;
            if (changes.touched("sequence")) {
                auto const written = node.string("sequence");
                auto const sequence = QKeySequence::fromString(written, QKeySequence::PortableText);
                if (sequence.isEmpty() || sequence[0].key() == Qt::Key_unknown)
                    views.warnOnce(node.type, "sequence " + written.toStdString(),
                        "the sequence \"" + written.toStdString() + "\" is not a key sequence; the shortcut has none");
                shortcut->setKey(sequence);
            }
            if (changes.touched("disabled"))
                shortcut->setEnabled(!node.flag("disabled"));
            if (changes.touched("testId"))
                shortcut->setObjectName(node.string("testId"));
        }
    };

}

ViewType const& shortcut()
{
    static Shortcut const type;
    return type;
}

}
