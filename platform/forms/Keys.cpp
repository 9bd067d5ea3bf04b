/*
 * Translates between Qt's key codes and 16-bit virtual-key codes, and derives the modifier set and
 * typed text that go with them. Letters, digits and function keys are converted by range, the rest
 * through one table searched in both directions. A key-down handler can thus be given a code,
 * change it, and have the new code turned back into a Qt key with its text.
 */
#include "Keys.h"

#include <array>
#include <utility>

namespace {

// Order matters for the way back, where the first match wins: VK_TAB must give Key_Tab rather than
// Key_Backtab, and VK_RETURN Key_Return rather than Key_Enter.
constexpr std::array<std::pair<int, quint16>, 20> kNamedKeys{{
    {Qt::Key_Backspace, VK_BACK},  {Qt::Key_Tab, VK_TAB},       {Qt::Key_Backtab, VK_TAB},
    {Qt::Key_Return, VK_RETURN},   {Qt::Key_Enter, VK_RETURN},  {Qt::Key_Shift, VK_SHIFT},
    {Qt::Key_Control, VK_CONTROL}, {Qt::Key_Alt, VK_MENU},      {Qt::Key_Escape, VK_ESCAPE},
    {Qt::Key_Space, VK_SPACE},     {Qt::Key_PageUp, VK_PRIOR},  {Qt::Key_PageDown, VK_NEXT},
    {Qt::Key_End, VK_END},         {Qt::Key_Home, VK_HOME},     {Qt::Key_Left, VK_LEFT},
    {Qt::Key_Up, VK_UP},           {Qt::Key_Right, VK_RIGHT},   {Qt::Key_Down, VK_DOWN},
    {Qt::Key_Insert, VK_INSERT},   {Qt::Key_Delete, VK_DELETE},
}};

} // namespace

quint16 VirtualKeyOf(int qtKey) {
    // Letters and digits share their codes with Qt's keys.
    if ((qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) || (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9))
        return static_cast<quint16>(qtKey);
    // Both sets number the function keys consecutively, so F3 gives 112 + 2 = 114.
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F12)
        return static_cast<quint16>(VK_F1 + (qtKey - Qt::Key_F1));
    for (const auto& [key, code] : kNamedKeys)
        if (key == qtKey)
            return code;
    return 0;
}

int QtKeyOf(quint16 virtualKey) {
    if ((virtualKey >= 'A' && virtualKey <= 'Z') || (virtualKey >= '0' && virtualKey <= '9'))
        return virtualKey;
    if (virtualKey >= VK_F1 && virtualKey < VK_F1 + 12)
        return Qt::Key_F1 + (virtualKey - VK_F1);
    for (const auto& [key, code] : kNamedKeys)
        if (code == virtualKey)
            return key;
    return Qt::Key_unknown;
}

// Modifiers other than these three, such as the keypad one, are dropped.
TShiftState ShiftStateOf(Qt::KeyboardModifiers modifiers) {
    unsigned bits = 0;
    if (modifiers & Qt::ShiftModifier)
        bits |= ssShift;
    if (modifiers & Qt::AltModifier)
        bits |= ssAlt;
    if (modifiers & Qt::ControlModifier)
        bits |= ssCtrl;
    return TShiftState(bits);
}

QString KeyText(quint16 virtualKey, Qt::KeyboardModifiers modifiers) {
    if (modifiers & (Qt::ControlModifier | Qt::AltModifier))
        return {};
    // Letter codes are the capitals; adding 32 gives the small letter, 65 to 97 for A.
    if (virtualKey >= 'A' && virtualKey <= 'Z')
        return QString(QChar(modifiers & Qt::ShiftModifier ? virtualKey : virtualKey + 32));
    if ((virtualKey >= '0' && virtualKey <= '9') || virtualKey == VK_SPACE)
        return QString(QChar(virtualKey));
    return {};
}
