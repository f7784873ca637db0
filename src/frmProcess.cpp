#include "frmProcess.h"

#include "capture/capture.h"

TfrmVarnolt* frmVarnolt = nullptr;

namespace {
// The form layer's strings are UTF-8.
constexpr char kCannotStartCaption[] = u8"Programm läßt sich nicht starten: ";
} // namespace

void TfrmVarnolt::cmdShowITClick(ui::TObject* /*Sender*/) {
    ui::TStringList output_lines;
    ui::TStringList error_lines;
    TAusgabe->Clear();
    // The box stays empty while the command runs; what it will show is made
    // ready meanwhile, out of sight, and shown only once the command has
    // ended with 0.
    ui::TMemoPreparation prepared(*TAusgabe);
    if (RunCaptured(kNetstatCommandLine, output_lines, error_lines, &prepared))
        prepared.Show(output_lines);
    // What the command wrote to standard error is never shown.
}

bool TfrmVarnolt::RunCaptured(const std::string& CommandLine, ui::TStringList& OutputLines,
                              ui::TStringList& ErrorLines, ui::TMemoPreparation* Prepared) {
    capture::OutputWatch watch;
    if (Prepared != nullptr)
        watch = [Prepared](std::string_view bytes) { Prepared->Add(bytes); };
    capture::Result run = capture::Run(CommandLine, watch);
    if (!run.started) {
        ui::ShowMessageBox(ui::FocusedWindow(), CommandLine, kCannotStartCaption,
                           ui::MessageBoxIcon::Error);
        return false;
    }
    // Each stream's bytes are let go as soon as its lines are loaded, so a large
    // output is not held twice over for long.
    OutputLines.LoadFromBytes(run.out);
    std::string().swap(run.out);
    ErrorLines.LoadFromBytes(run.err);
    std::string().swap(run.err);
    return run.Succeeded();
}
