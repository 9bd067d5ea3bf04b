#pragma once

// The bounds and visibility that every control offers, in pixels within its parent's client
// area. Visible is the control's own setting, not whether its form is on the screen.
template <class Widget> class TControl : public Widget {
public:
    using Widget::Widget;

    int Left() const { return this->x(); }
    void SetLeft(int value) { this->move(value, this->y()); }
    int Top() const { return this->y(); }
    void SetTop(int value) { this->move(this->x(), value); }
    int Width() const { return this->width(); }
    void SetWidth(int value) { this->resize(value, this->height()); }
    int Height() const { return this->height(); }
    void SetHeight(int value) { this->resize(this->width(), value); }
    void SetBounds(int left, int top, int width, int height) {
        this->setGeometry(left, top, width, height);
    }
    bool Visible() const { return !this->isHidden(); }
    void SetVisible(bool value) { this->setVisible(value); }
    bool Enabled() const { return this->isEnabled(); }
    void SetEnabled(bool value) { this->setEnabled(value); }
};
