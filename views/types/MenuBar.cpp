// "MenuBar": the window's menu bar, with the Menus inside it as its menus, in their order. The
// menus the bar had before (the application's own) leave it while a MenuBar is there and come
// back when it goes. One MenuBar at a time.

#include "views/HostViews.h"
#include "views/Menus.h"
#include "views/ViewNode.h"
#include "views/ViewType.h"

#include <QMenuBar>
#include <QPointer>

namespace fernwick::host::views::types {

namespace {

    // The bar as the script has it: which bar, and the actions it had before, which come back
    // when the MenuBar goes (its widget, and so this, is destroyed).
    class BarClaim final : public QObject {
    public:
        using QObject::QObject;
        BarClaim(BarClaim const&) = delete;
        BarClaim& operator=(BarClaim const&) = delete;

        ~BarClaim() override { release(); }

        // Takes `bar` (giving back one taken before); the bar's own actions leave it.
        void claim(QMenuBar* bar)
        {
            if (bar == m_bar)
                return;
            release();
            m_bar = bar;
            if (!bar)
                return;
            for (auto* action : bar->actions()) {
                m_before.push_back(action);
                bar->removeAction(action);
            }
        }

        [[nodiscard]] QMenuBar* bar() const { return m_bar; }

    private:
        void release()
        {
            if (!m_bar)
                return;
            for (auto* action : m_bar->actions())
                m_bar->removeAction(action);
            for (auto const& action : m_before) {
                if (action)
                    m_bar->addAction(action);
            }
            m_before.clear();
            m_bar = nullptr;
        }

        QPointer<QMenuBar> m_bar;
        QList<QPointer<QAction>> m_before;
    };

    class MenuBar final : public ViewType {
    public:
        [[nodiscard]] bool inPage() const override { return false; }
        [[nodiscard]] bool isMenuPart() const override { return true; }

        QWidget* create(HostViews&, ViewNode&, QWidget* parent) const override
        {
            auto* placeholder = menuPlaceholder(parent);
            new BarClaim(placeholder);
            return placeholder;
        }

        void childrenChanged(HostViews& views, ViewNode& node) const override
        {
            auto* claim
                = node.widget ? node.widget->findChild<BarClaim*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
            if (!claim)
                return;
            claim->claim(views.menuBar());
            if (auto* bar = claim->bar())
                showChildActions(*bar, node);
        }
    };

}

ViewType const& menuBar()
{
    static MenuBar const type;
    return type;
}

}
