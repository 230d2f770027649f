#pragma once

// Renders the script's views into Qt widgets.
//
// The script sends batches of operations, each an array whose first element names it:
//   ["create", tag, type, props]    type: "View", "Text", "Button", "TextInput", "ScrollView", "Image"
//   ["update", tag, props]
//   ["children", tag, [childTags]]  the view's children, in order
//   ["remove", tag]                 the view and its children go away
//   ["root", tag]                   the view shown in the root view
// Props: "style" (flexDirection, padding, margin, gap, backgroundColor, color, fontSize,
// fontWeight, width, height, flex), "text" (Text), "title" (Button), "value" and "placeholder"
// (TextInput), "source" (Image, a data: URI with Base64 PNG or JPEG), "testID" (object name).
// Events back to the script: "press" (Button), "changeText" {text} and "submitEditing" {text}
// (TextInput).

#include "host/Runtime.h"

#include <QPointer>
#include <QWidget>

#include <map>
#include <memory>

namespace fernwick::host {

class HostViews final : public ViewHost, public std::enable_shared_from_this<HostViews> {
public:
    HostViews() = default;

    // Main thread: `root` receives the script's root view. Operations that arrive before it is
    // attached wait for it; a root destroyed later makes them do nothing.
    void attachRoot(QWidget* root);

    // Where events go. Set before the runtime starts.
    void setRuntime(std::weak_ptr<Runtime> runtime) { m_runtime = std::move(runtime); }

    // JS thread: hands the batch to the main thread.
    void apply(Array operations) override;
    // Main thread: carries out one batch.
    void applyNow(Array const& operations);

    // Main thread: the widget of a tag, for tests.
    [[nodiscard]] QWidget* widget(std::int64_t tag) const;

private:
    void create(std::int64_t tag, std::string const& type, Object const& props);
    void update(std::int64_t tag, Object const& props);
    void setChildren(std::int64_t tag, Array const& children);
    void remove(std::int64_t tag);
    void setRoot(std::int64_t tag);
    void sendEvent(std::int64_t tag, std::string name, Value payload);

    QPointer<QWidget> m_root;
    bool m_rootAttached = false;
    Array m_waiting;
    std::map<std::int64_t, QPointer<QWidget>> m_views;
    std::map<std::int64_t, std::string> m_types;
    std::weak_ptr<Runtime> m_runtime;
};

}
