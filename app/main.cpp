/*
 * Runs the program around one main form; an Exception reported here still exits with 0.
 */
#include "platform/Application.h"
#include "platform/Rights.h"
#include "viewer/Mainform.h"

int main(int argc, char* argv[])
{
    GiveUpUnusedRights();
    // Outlives the try block, so the handler can still use it.
    TApplication application(argc, argv);
    try {
        Application->Initialize();
        Application->SetTitle("Kinolo");
        Application->CreateForm(fMain);
        Application->Run();
    } catch (const Exception& exception) {
        Application->ShowException(exception);
    }
    return 0;
}
