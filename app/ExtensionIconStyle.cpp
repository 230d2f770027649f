#include "app/ExtensionIconStyle.h"

#include <QApplication>
#include <QImageReader>
#include <QStyleFactory>
#include <QStyleOption>
#include <QWidget>

#include <initializer_list>

namespace fernwick::app {

namespace {

    // The icon of the built-in pictures `images/<stem>-<size>.png`, each read as PNG without asking
    // the image-format plugins; null when one of them is missing.
    QIcon builtInIcon(char const* stem, std::initializer_list<int> sizes)
    {
        QIcon icon;
        for (int const size : sizes) {
            QImageReader reader(QStringLiteral(":/qt-project.org/styles/commonstyle/images/%1-%2.png")
                                    .arg(QLatin1String(stem))
                                    .arg(size),
                "png");
            reader.setAutoDetectImageFormat(false);
            QImage image;
            if (!reader.read(&image))
                return {};
            icon.addPixmap(QPixmap::fromImage(std::move(image)));
        }
        return icon;
    }

    // As the built-in style decides it: the option's direction, else the application's (not the
    // widget's).
    bool rightToLeft(QStyleOption const* option)
    {
        return (option ? option->direction : QGuiApplication::layoutDirection()) == Qt::RightToLeft;
    }

}

ExtensionIconStyle::ExtensionIconStyle(QStyle* base)
    : QProxyStyle(base)
{
}

QIcon ExtensionIconStyle::standardIcon(StandardPixmap icon, QStyleOption const* option, QWidget const* widget) const
{
    QIcon ours;
    if (icon == SP_ToolBarHorizontalExtensionButton)
        ours = builtInIcon(rightToLeft(option) ? "toolbar-ext-h-rtl" : "toolbar-ext-h", { 8, 16, 32 });
    else if (icon == SP_ToolBarVerticalExtensionButton)
        ours = builtInIcon("toolbar-ext-v", { 5, 10, 20 });
    // A Qt without these pictures: the base style knows what it has instead.
    return ours.isNull() ? QProxyStyle::standardIcon(icon, option, widget) : ours;
}

bool ExtensionIconStyle::coversStyle(QStyle const& style)
{
    return style.name().compare(QLatin1String("fusion"), Qt::CaseInsensitive) == 0;
}

void ExtensionIconStyle::install()
{
    QStyle* current = QApplication::style();
    if (!current || !coversStyle(*current) || dynamic_cast<ExtensionIconStyle*>(current))
        return;
    // A fresh base of the same kind: the application deletes the style it made when it gets a new one.
    if (QStyle* base = QStyleFactory::create(current->name()))
        QApplication::setStyle(new ExtensionIconStyle(base));
}

}
