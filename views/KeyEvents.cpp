#include "views/KeyEvents.h"

#include "views/ViewType.h"

#include <QKeyEvent>
#include <QWidget>

#include <array>
#include <string_view>
#include <utility>

namespace fernwick::host::views {

namespace {

    // The name a table gives `key`, or none.
    template<std::size_t Size> QString nameIn(std::array<std::pair<int, char const*>, Size> const& table, int key)
    {
        for (auto const& [code, name] : table) {
            if (code == key)
                return QString::fromLatin1(name);
        }
        return {};
    }

    // The keys that have a name of their own on the web.
    QString namedKey(int key)
    {
        static std::array<std::pair<int, char const*>, 32> const names { {
            { Qt::Key_Return, "Enter" },
            { Qt::Key_Enter, "Enter" },
            { Qt::Key_Backspace, "Backspace" },
            { Qt::Key_Tab, "Tab" },
            { Qt::Key_Backtab, "Tab" },
            { Qt::Key_Escape, "Escape" },
            { Qt::Key_Delete, "Delete" },
            { Qt::Key_Insert, "Insert" },
            { Qt::Key_Home, "Home" },
            { Qt::Key_End, "End" },
            { Qt::Key_PageUp, "PageUp" },
            { Qt::Key_PageDown, "PageDown" },
            { Qt::Key_Left, "ArrowLeft" },
            { Qt::Key_Right, "ArrowRight" },
            { Qt::Key_Up, "ArrowUp" },
            { Qt::Key_Down, "ArrowDown" },
            { Qt::Key_Shift, "Shift" },
            { Qt::Key_Control, "Control" },
            { Qt::Key_Alt, "Alt" },
            { Qt::Key_AltGr, "AltGraph" },
            { Qt::Key_Meta, "Meta" },
            { Qt::Key_Super_L, "Meta" },
            { Qt::Key_Super_R, "Meta" },
            { Qt::Key_CapsLock, "CapsLock" },
            { Qt::Key_NumLock, "NumLock" },
            { Qt::Key_ScrollLock, "ScrollLock" },
            { Qt::Key_Pause, "Pause" },
            { Qt::Key_Print, "PrintScreen" },
            { Qt::Key_Menu, "ContextMenu" },
            { Qt::Key_Clear, "Clear" },
            { Qt::Key_Help, "Help" },
            { Qt::Key_unknown, "Unidentified" },
        } };
        if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
            return QStringLiteral("F%1").arg(key - Qt::Key_F1 + 1);
        return nameIn(names, key);
    }

    // The web's codes by Linux input key number (the XKB keycode less 8); empty where the web has
    // none.
    constexpr std::array<std::string_view, 128> inputCodes { "", "Escape", "Digit1", "Digit2", "Digit3", "Digit4",
        "Digit5", "Digit6", "Digit7", "Digit8", "Digit9", "Digit0", "Minus", "Equal", "Backspace", "Tab", "KeyQ",
        "KeyW", "KeyE", "KeyR", "KeyT", "KeyY", "KeyU", "KeyI", "KeyO", "KeyP", "BracketLeft", "BracketRight", "Enter",
        "ControlLeft", "KeyA", "KeyS", "KeyD", "KeyF", "KeyG", "KeyH", "KeyJ", "KeyK", "KeyL", "Semicolon", "Quote",
        "Backquote", "ShiftLeft", "Backslash", "KeyZ", "KeyX", "KeyC", "KeyV", "KeyB", "KeyN", "KeyM", "Comma",
        "Period", "Slash", "ShiftRight", "NumpadMultiply", "AltLeft", "Space", "CapsLock", "F1", "F2", "F3", "F4", "F5",
        "F6", "F7", "F8", "F9", "F10", "NumLock", "ScrollLock", "Numpad7", "Numpad8", "Numpad9", "NumpadSubtract",
        "Numpad4", "Numpad5", "Numpad6", "NumpadAdd", "Numpad1", "Numpad2", "Numpad3", "Numpad0", "NumpadDecimal", "",
        "", "IntlBackslash", "F11", "F12", "", "", "", "", "", "", "", "NumpadEnter", "ControlRight", "NumpadDivide",
        "PrintScreen", "AltRight", "", "Home", "ArrowUp", "PageUp", "ArrowLeft", "ArrowRight", "End", "ArrowDown",
        "PageDown", "Insert", "Delete", "", "AudioVolumeMute", "AudioVolumeDown", "AudioVolumeUp", "", "NumpadEqual",
        "", "Pause", "", "NumpadComma", "", "", "", "MetaLeft", "MetaRight", "ContextMenu" };

    // The code of a key on a US keyboard, for key events that come without the keyboard's own
    // number (synthesised ones).
    QString usCode(QKeyEvent const& event)
    {
        int const key = event.key();
        bool const keypad = event.modifiers() & Qt::KeypadModifier;
        if (key >= Qt::Key_A && key <= Qt::Key_Z)
            return QStringLiteral("Key") + QChar(key);
        if (key >= Qt::Key_0 && key <= Qt::Key_9)
            return (keypad ? QStringLiteral("Numpad") : QStringLiteral("Digit")) + QChar(key);
        if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
            return QStringLiteral("F%1").arg(key - Qt::Key_F1 + 1);
        // The shifted symbols of the digits, in the order of the digits 1 to 0.
        static constexpr std::string_view shiftedDigits = "!@#$%^&*()";
        if (auto at = shiftedDigits.find(static_cast<char>(key)); key < 0x80 && at != std::string_view::npos)
            return QStringLiteral("Digit%1").arg((at + 1) % 10);
        static std::array<std::pair<int, char const*>, 40> const codes { {
            { Qt::Key_Space, "Space" },
            { Qt::Key_Return, "Enter" },
            { Qt::Key_Enter, "NumpadEnter" },
            { Qt::Key_Backspace, "Backspace" },
            { Qt::Key_Tab, "Tab" },
            { Qt::Key_Backtab, "Tab" },
            { Qt::Key_Escape, "Escape" },
            { Qt::Key_Delete, "Delete" },
            { Qt::Key_Insert, "Insert" },
            { Qt::Key_Home, "Home" },
            { Qt::Key_End, "End" },
            { Qt::Key_PageUp, "PageUp" },
            { Qt::Key_PageDown, "PageDown" },
            { Qt::Key_Left, "ArrowLeft" },
            { Qt::Key_Right, "ArrowRight" },
            { Qt::Key_Up, "ArrowUp" },
            { Qt::Key_Down, "ArrowDown" },
            { Qt::Key_Shift, "ShiftLeft" },
            { Qt::Key_Control, "ControlLeft" },
            { Qt::Key_Alt, "AltLeft" },
            { Qt::Key_AltGr, "AltRight" },
            { Qt::Key_Meta, "MetaLeft" },
            { Qt::Key_Super_L, "MetaLeft" },
            { Qt::Key_Super_R, "MetaRight" },
            { Qt::Key_CapsLock, "CapsLock" },
            { Qt::Key_Menu, "ContextMenu" },
            { Qt::Key_Minus, "Minus" },
            { Qt::Key_Underscore, "Minus" },
            { Qt::Key_Equal, "Equal" },
            { Qt::Key_Plus, "Equal" },
            { Qt::Key_BracketLeft, "BracketLeft" },
            { Qt::Key_BracketRight, "BracketRight" },
            { Qt::Key_Backslash, "Backslash" },
            { Qt::Key_Semicolon, "Semicolon" },
            { Qt::Key_Apostrophe, "Quote" },
            { Qt::Key_QuoteLeft, "Backquote" },
            { Qt::Key_Comma, "Comma" },
            { Qt::Key_Period, "Period" },
            { Qt::Key_Slash, "Slash" },
            { Qt::Key_Colon, "Semicolon" },
        } };
        if (keypad) {
            static std::array<std::pair<int, char const*>, 5> const pad { {
                { Qt::Key_Plus, "NumpadAdd" },
                { Qt::Key_Minus, "NumpadSubtract" },
                { Qt::Key_Asterisk, "NumpadMultiply" },
                { Qt::Key_Slash, "NumpadDivide" },
                { Qt::Key_Period, "NumpadDecimal" },
            } };
            if (auto name = nameIn(pad, key); !name.isEmpty())
                return name;
        }
        auto name = nameIn(codes, key);
        return name.isEmpty() ? QStringLiteral("Unidentified") : name;
    }

    // Reports the keys of the widget it filters.
    class KeyWatcher final : public QObject {
    public:
        KeyWatcher(QObject* parent, ViewEvents events)
            : QObject(parent)
            , m_events(std::move(events))
        {
        }

    protected:
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            auto const type = event->type();
            if (type == QEvent::KeyPress || type == QEvent::KeyRelease) {
                bool const down = type == QEvent::KeyPress;
                m_events.send(
                    down ? "keyDown" : "keyUp", Value(keyEventPayload(*static_cast<QKeyEvent*>(event), down)));
            }
            return QObject::eventFilter(watched, event);
        }

    private:
        ViewEvents m_events;
    };

}

QString webKey(QKeyEvent const& event)
{
    if (auto name = namedKey(event.key()); !name.isEmpty())
        return name;
    auto const text = event.text();
    if (!text.isEmpty() && text.front() >= QChar(0x20) && text.front() != QChar(0x7f))
        return text;
    // Control held: the text is a control character (or none); the key says what was typed.
    int const key = event.key();
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return (event.modifiers() & Qt::ShiftModifier) ? QString(QChar(key)) : QString(QChar(key)).toLower();
    if (key >= Qt::Key_Space && key <= 0xff)
        return QString(QChar(key));
    return QStringLiteral("Unidentified");
}

QString webCode(QKeyEvent const& event)
{
    auto const scanCode = event.nativeScanCode();
    if (scanCode > 8 && scanCode - 8 < inputCodes.size() && !inputCodes[scanCode - 8].empty()) {
        auto const code = inputCodes[scanCode - 8];
        return QString::fromLatin1(code.data(), static_cast<qsizetype>(code.size()));
    }
    return usCode(event);
}

Object keyEventPayload(QKeyEvent const& event, bool down)
{
    auto modifiers = event.modifiers();
    // As on the web, a modifier key's own press counts it held and its release no longer does,
    // whichever way the platform reports the state around it.
    auto const own = [&]() -> Qt::KeyboardModifiers {
        switch (event.key()) {
        case Qt::Key_Control:
            return Qt::ControlModifier;
        case Qt::Key_Shift:
            return Qt::ShiftModifier;
        case Qt::Key_Alt:
            return Qt::AltModifier;
        case Qt::Key_Meta:
        case Qt::Key_Super_L:
        case Qt::Key_Super_R:
            return Qt::MetaModifier;
        default:
            return Qt::NoModifier;
        }
    }();
    if (down)
        modifiers |= own;
    else
        modifiers &= ~own;
    return Object {
        { "key", Value(webKey(event).toStdString()) },
        { "code", Value(webCode(event).toStdString()) },
        { "ctrlKey", Value(static_cast<bool>(modifiers & Qt::ControlModifier)) },
        { "shiftKey", Value(static_cast<bool>(modifiers & Qt::ShiftModifier)) },
        { "altKey", Value(static_cast<bool>(modifiers & Qt::AltModifier)) },
        { "metaKey", Value(static_cast<bool>(modifiers & Qt::MetaModifier)) },
        { "repeat", Value(event.isAutoRepeat()) },
    };
}

void watchKeys(QWidget* widget, ViewEvents const& events)
{
    widget->installEventFilter(new KeyWatcher(widget, events));
}

}
