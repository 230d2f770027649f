#pragma once

// The application's style: the platform's own, except for the overflow ("»") icons of menu and
// tool bars. The built-in style reads those pictures through a reader that loads every
// image-format plugin to ask whether it knows the file (gif, ico, jpeg and the JPEG library) —
// and every menu bar asks for its icon when it is made, before the first frame. This style reads
// the same built-in pictures as PNG, which the reader knows without any plugin.

#include <QProxyStyle>

namespace fernwick::app {

class ExtensionIconStyle final : public QProxyStyle {
public:
    // Takes `base` over, like QProxyStyle.
    explicit ExtensionIconStyle(QStyle* base);

    [[nodiscard]] QIcon standardIcon(
        StandardPixmap icon, QStyleOption const* option = nullptr, QWidget const* widget = nullptr) const override;

    // Whether `style` is one whose overflow icons are the built-in pictures this style reads
    // (Fusion, the style of desktops without their own Qt style). Other styles keep their own.
    [[nodiscard]] static bool coversStyle(QStyle const& style);

    // Puts an ExtensionIconStyle around the application's style when that style is covered. Once
    // the QApplication exists, before the first widget.
    static void install();
};

}
