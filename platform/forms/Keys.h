#pragma once

#include <QString>
#include <Qt>

class QKeyEvent;

// Key-down handlers see the platform's 16-bit virtual-key codes and its modifier set.

enum TShiftStateFlag : unsigned {
    ssShift = 1,
    ssAlt = 2,
    ssCtrl = 4,
    ssLeft = 8,
    ssRight = 16,
    ssMiddle = 32,
    ssDouble = 64,
};

class TShiftState {
public:
    constexpr TShiftState() = default;
    constexpr TShiftState(unsigned bits) : bits_(bits) {}
    constexpr bool Contains(TShiftStateFlag flag) const { return (bits_ & flag) != 0; }
    constexpr unsigned Bits() const { return bits_; }
    constexpr bool operator==(const TShiftState&) const = default;

private:
    unsigned bits_ = 0;
};

constexpr quint16 VK_BACK = 8;
constexpr quint16 VK_TAB = 9;
constexpr quint16 VK_RETURN = 13;
constexpr quint16 VK_SHIFT = 16;
constexpr quint16 VK_CONTROL = 17;
constexpr quint16 VK_MENU = 18;
constexpr quint16 VK_ESCAPE = 27;
constexpr quint16 VK_SPACE = 32;
constexpr quint16 VK_PRIOR = 33;
constexpr quint16 VK_NEXT = 34;
constexpr quint16 VK_END = 35;
constexpr quint16 VK_HOME = 36;
constexpr quint16 VK_LEFT = 37;
constexpr quint16 VK_UP = 38;
constexpr quint16 VK_RIGHT = 39;
constexpr quint16 VK_DOWN = 40;
constexpr quint16 VK_INSERT = 45;
constexpr quint16 VK_DELETE = 46;
constexpr quint16 VK_F1 = 112; // VK_F2 ... VK_F12 follow

// 0 for a key the platform has no code for.
quint16 VirtualKeyOf(int qtKey);
// Qt::Key_unknown for a code without a Qt key.
int QtKeyOf(quint16 virtualKey);
TShiftState ShiftStateOf(Qt::KeyboardModifiers modifiers);
// The text that a key types without modifiers other than Shift; empty for keys that type none.
QString KeyText(quint16 virtualKey, Qt::KeyboardModifiers modifiers);
