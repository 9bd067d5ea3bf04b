// Shows the demo form as a person would see it and saves a picture of it, to check it by eye:
//   forms_demo <picture.png>
// Run it under a real window system (e.g. a virtual X server).

#include "DemoForm.h"

#include "forms/Application.h"

#include <QApplication>
#include <QPixmap>
#include <QTimer>

int main(int argc, char** argv) {
    RegisterFormsModule(argc, argv);
    Application->Initialize();
    if (argc < 2)
        return 2;
    const QString picture = QString::fromLocal8Bit(argv[1]);
    TDemoForm* form = nullptr;
    Application->CreateForm(form);
    form->Dir->setFocus();
    QTimer::singleShot(500, [form, picture] {
        form->grab().save(picture);
        form->Close();
    });
    Application->Run();
    Application->Finish();
    return 0;
}
