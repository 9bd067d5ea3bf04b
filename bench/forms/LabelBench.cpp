// The import sets the status line's caption once per record, so a caption change must stay a
// matter of microseconds: measure it on a shown label, with and without painting.

#include "forms/Application.h"
#include "forms/Form.h"
#include "forms/Graphics.h"
#include "forms/Label.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

namespace {

std::string statusLine(int count) {
    return std::to_string(count) +
           "  4012345   SKRUE M6X40 FORZINKET            SKRUE M6X40     STK" + "     12.50";
}

struct ShownLabel {
    ShownLabel() {
        form.resize(670, 401);
        label = new TLabel(&form);
        label->setFont(MakeFont("MS Sans Serif", -11));
        label->SetBounds(68, 376, 44, 13);
        form.show();
        QApplication::processEvents();
    }
    TForm form;
    TLabel* label = nullptr;
};

void BM_SetCaption(benchmark::State& state) {
    ShownLabel shown;
    int count = 0;
    for (auto _ : state)
        shown.label->SetCaption(statusLine(++count));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SetCaption);

// With the repaint that the import asks for after each record.
void BM_SetCaptionAndRepaint(benchmark::State& state) {
    ShownLabel shown;
    int count = 0;
    for (auto _ : state) {
        shown.label->SetCaption(statusLine(++count));
        shown.label->repaint();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SetCaptionAndRepaint);

} // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM") && !std::getenv("DISPLAY"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    Application->Initialize();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
