/*
 * Gathers the stored layout and the current InitialDir into a request, and has the desktop of the
 * form's host run it.
 */
#include "platform/OpenDialog.h"

#include "platform/Desktop.h"
#include "platform/Form.h"
#include "platform/MessageText.h"

TOpenDialog::TOpenDialog(TForm* owner, const TOpenDialogLayout& layout)
    : TComponent(owner, layout.Name), form(owner), title(layout.Title), filter(layout.Filter), filterIndex(layout.FilterIndex),
      options(layout.Options)
{
}

bool TOpenDialog::Execute()
{
    const TOpenFileRequest request{title, InitialDir, ParseFilter(filter), filterIndex, options.contains(ofEnableSizing)};
    std::optional<AnsiString> chosen = form->Host().Desktop().RunOpenDialog(request);
    // On cancel, FileName keeps its earlier value.
    if (!chosen)
        return false;
    FileName = std::move(*chosen);
    return true;
}
