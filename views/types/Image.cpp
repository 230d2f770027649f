// "Image": the picture of its `src` (a "data:", "file:" or "http(s):" URI), fitted
// into its box as `objectFit` says ("cover", "contain", "fill" or "none"); it reports load
// {width, height} or error {message}. Its size of its own is the picture's.

#include "views/HostViews.h"
#include "views/ImageLoader.h"
#include "views/ViewNode.h"
#include "views/ViewType.h"

#include <QPointer>

#include <map>

namespace fernwick::host::views::types {

namespace {

    QString sourceUri(ViewNode const& node)
    {
        auto const* source = node.prop("src");
        return source && source->isString() ? QString::fromStdString(source->asString()) : QString();
    }

    class Image final : public ViewType {
    public:
        QWidget* create(HostViews&, ViewNode& node, QWidget* parent) const override
        {
            auto* image = new ImageWidget(parent);
            QPointer<ImageWidget> guarded(image);
            node.layout.setMeasureFunction([guarded](double) {
                if (!guarded)
                    return layout::Size {};
                return layout::Size { static_cast<double>(guarded->image().width()),
                    static_cast<double>(guarded->image().height()) };
            });
            return image;
        }

        void applyProps(HostViews& views, ViewNode& node, PropChanges const& changes) const override
        {
            auto* image = static_cast<ImageWidget*>(node.widget.data());
            if (changes.touched("objectFit")) {
                static std::map<QString, ImageWidget::Fit> const fits { { "cover", ImageWidget::Fit::Cover },
                    { "contain", ImageWidget::Fit::Contain }, { "fill", ImageWidget::Fit::Stretch },
                    { "none", ImageWidget::Fit::Center } };
                auto name = node.string("objectFit");
                auto found = fits.find(name.isEmpty() ? QStringLiteral("cover") : name);
                if (found != fits.end())
                    image->setFit(found->second);
                else
                    views.warnOnce(node.type, "objectFit", "objectFit cannot be \"" + name.toStdString() + "\"");
            }
            if (changes.touched("src"))
                load(views, node, sourceUri(node));
        }

    private:
        // Shows nothing until the picture of `uri` comes (a new source or the view's removal
        // cancels the load); no source shows nothing and reports nothing.
        static void load(HostViews& views, ViewNode& node, QString const& uri)
        {
            node.imageLoad.reset();
            static_cast<ImageWidget*>(node.widget.data())->setImage({});
            node.layout.markDirty();
            if (uri.isEmpty())
                return;
            ViewEvents events(views, node.tag);
            node.imageLoad = ImageLoad::start(uri, [events](QImage picture, QString error) {
                auto views = events.views();
                auto* node = views ? events.node(*views) : nullptr;
                if (!node || !node->widget)
                    return;
                node->imageLoad.reset();
                static_cast<ImageWidget*>(node->widget.data())->setImage(picture);
                node->layout.markDirty();
                views->scheduleLayout();
                if (picture.isNull())
                    events.send("error", Value(Object { { "message", Value(error.toStdString()) } }));
                else
                    events.send("load",
                        Value(Object { { "width", Value(picture.width()) }, { "height", Value(picture.height()) } }));
            });
        }
    };

}

ViewType const& image()
{
    static Image const type;
    return type;
}

}
