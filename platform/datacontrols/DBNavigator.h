#pragma once

#include "datacontrols/NavigateBtn.h"

#include <QWidget>
#include <array>
#include <memory>

class QToolButton;
class TDataSource;

// The data-aware navigator: ten buttons side by side (first, prior, next, last, insert, delete,
// edit, post, cancel, refresh) that work the dataset of its data source, each enabled as the
// dataset's state and position allow, all disabled while it is closed. Delete asks first.
class TDBNavigator : public QWidget {
    Q_OBJECT

public:
    explicit TDBNavigator(QWidget* parent = nullptr);
    ~TDBNavigator() override;

    TDataSource* DataSource() const;
    void SetDataSource(TDataSource* source);
    bool Flat() const { return flat_; }
    void SetFlat(bool flat);

    // Does what a click on the button does (nothing when it is disabled); failures go to the
    // application's error box.
    void BtnClick(TNavigateBtn button);
    QToolButton* Button(TNavigateBtn button) const { return buttons_[button]; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    class Link;
    void UpdateButtons();
    void LayOutButtons();
    void DrawGlyphs();
    bool ConfirmDelete();

    std::array<QToolButton*, NavigateBtnCount> buttons_{};
    std::unique_ptr<Link> link_;
    bool flat_ = false;
};
