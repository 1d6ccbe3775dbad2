#pragma once

#include <set>

#include "platform/Component.h"
#include "platform/Types.h"

class TForm;

enum TOpenOption { ofReadOnly, ofOverwritePrompt, ofHideReadOnly, ofNoChangeDir, ofAllowMultiSelect, ofExtensionDifferent,
                   ofPathMustExist, ofFileMustExist, ofEnableSizing };
using TOpenOptions = std::set<TOpenOption>;

struct TOpenDialogLayout {
    AnsiString Name{};
    AnsiString Title{};
    // "Label|pattern|Label|pattern", several patterns of one entry separated by ';'.
    AnsiString Filter{};
    int FilterIndex = 1;
    TOpenOptions Options{};
};

// The open-file dialog. Without a must-exist option a typed name that names no file is returned
// unchanged; the stored layouts never ask for one.
class TOpenDialog : public TComponent {
public:
    TOpenDialog(TForm* owner, const TOpenDialogLayout& layout);

    // Modal. True when the person confirmed a choice; FileName then holds its full path.
    bool Execute();

    AnsiString InitialDir;
    AnsiString FileName;

private:
    TForm* form;
    AnsiString title;
    AnsiString filter;
    int filterIndex;
    TOpenOptions options;
};
