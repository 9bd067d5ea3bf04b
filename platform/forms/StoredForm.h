#pragma once

#include "forms/Form.h"

// A form built from its .ui file whose controls are the members of uic's class for it, so that a
// control is named once, in the .ui file, and reached as Form->Control.
//
// UiClass is uic's Ui_<Form>, not Ui::<Form>: inside the form that second name would hide the
// global of the same name that holds the form's instance.
template <class UiClass> class TStoredForm : public TForm, public UiClass {
protected:
    // The controls stay null until CreateStored.
    explicit TStoredForm(QWidget* parent) : TForm(parent), UiClass() {}

    // For the form's own constructor, so that the handlers bound by name reach the derived
    // form: creates the stored controls in the stored order with their properties, tab order and
    // bound events; link then joins them to the components that the .ui file does not hold;
    // last, DoCreate runs the creation handler.
    template <class Link> void CreateStored(Link link) {
        UiClass::setupUi(this);
        link();
        DoCreate();
    }
    void CreateStored() {
        CreateStored([] {});
    }

private:
    // A form builds itself once.
    using UiClass::retranslateUi;
    using UiClass::setupUi;
};
