/*
 * Finds a host view type by its name and gives the types shared helpers to send a view's events
 * and to measure or watch its widget. A ViewEvents holds just a weak pointer and a tag, so a
 * signal that fires after its views are gone does nothing. report() captures a copy of it, so the
 * widgets can keep the report beyond the call that made it.
 */
#include "views/ViewType.h"

#include "views/HostViews.h"
#include "views/ViewNode.h"

#include <QPointer>

#include <array>
#include <utility>

namespace fernwick::host::views {

// The host types, each defined in views/types/<Name>.cpp.
namespace types {
    ViewType const& view();
    ViewType const& text();
    ViewType const& rawText();
    ViewType const& image();
    ViewType const& textInput();
    ViewType const& scrollView();
    ViewType const& mouseArea();
    ViewType const& button();
    ViewType const& switchControl();
    ViewType const& slider();
    ViewType const& busyIndicator();
    ViewType const& progressBar();
    ViewType const& dialog();
    ViewType const& comboBox();
    ViewType const& menuBar();
    ViewType const& menu();
    ViewType const& menuItem();
    ViewType const& menuSeparator();
    ViewType const& shortcut();
}

ViewType const* findViewType(std::string_view name)
{
    // The rows hold functions, so a lookup runs just the one it matched. The 19 must equal the
    // number of rows: a larger count leaves an entry with an empty name and a null function, which
    // a search for an empty name would call.
    static std::array<std::pair<std::string_view, ViewType const& (*)()>, 19> const table { {
        { "View", types::view },
        { "Text", types::text },
        { "#text", types::rawText },
        { "Image", types::image },
        { "TextInput", types::textInput },
        { "ScrollView", types::scrollView },
        { "MouseArea", types::mouseArea },
        { "Button", types::button },
        { "Switch", types::switchControl },
        { "Slider", types::slider },
        { "BusyIndicator", types::busyIndicator },
        { "ProgressBar", types::progressBar },
        { "Dialog", types::dialog },
        { "ComboBox", types::comboBox },
        { "MenuBar", types::menuBar },
        { "Menu", types::menu },
        { "MenuItem", types::menuItem },
        { "MenuSeparator", types::menuSeparator },
        { "Shortcut", types::shortcut },
    } };
    for (auto const& [typeName, type] : table) {
        if (typeName == name)
            return &type();
    }
    return nullptr;
}

// The views must already be owned by a shared_ptr here; otherwise weak_from_this() is empty and
// send() drops each event.
ViewEvents::ViewEvents(HostViews& views, std::int64_t tag)
    : m_views(views.weak_from_this())
    , m_tag(tag)
{
}

void ViewEvents::send(char const* name, Value payload) const
{
    if (auto views = m_views.lock())
        views->sendEvent(m_tag, name, std::move(payload));
}

ViewNode* ViewEvents::node(HostViews& views) const { return views.node(m_tag); }

Report ViewEvents::report() const
{
    return [events = *this](char const* name) { events.send(name); };
}

void measureBySizeHint(ViewNode& node, QWidget* widget)
{
    QPointer<QWidget> guarded(widget);
    node.layout.setMeasureFunction([guarded](double) {
        // A measure after the widget's deletion gives a zero size.
        if (!guarded)
            return layout::Size {};
        auto hint = guarded->sizeHint();
        return layout::Size { static_cast<double>(hint.width()), static_cast<double>(hint.height()) };
    });
}

void watchControl(QWidget* control, ViewEvents const& events)
{
    control->installEventFilter(new ControlWatcher(control, events.report()));
}

}
