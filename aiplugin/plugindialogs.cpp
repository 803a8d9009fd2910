/*
 * Runs the About and error dialogs modally. ShowError puts the message and code text into a
 * TErrorTexts on its stack and passes it as the dialog's user data. InitErrorDialog receives only
 * the dialog, so it reaches the dialog suite through gRunningDialogs and fills the two items.
 */
#include "plugindialogs.h"

#include "resourceids.h"

#include <cctype>
#include <string>

namespace {

struct TErrorTexts {
    const ADMItemSuite* Items;
    std::string Message;
    std::string Code;
};

// The init procedure receives only the dialog; the suite that reads its user data is the one
// that runs it, kept here for the time of the modal call.
const ADMDialogSuite* gRunningDialogs = nullptr;

} // namespace

TPluginDialogs::TPluginDialogs(const TSuites& suites, SPPluginRef self)
    : FSuites(suites)
    , FSelf(self)
{
}

void TPluginDialogs::About() const
{
    FSuites.DialogSuite()->Modal(FSelf, "About Dialog", TESSARO_ABOUT_DIALOG, kADMModalDialogStyle, nullptr,
                                 nullptr, 0);
}

std::string TPluginDialogs::CodeText(SPErr code)
{
    std::string text = "Error code: " + std::to_string(code);
    const uint32_t bits = static_cast<uint32_t>(code);
    std::string chars;
    // Bytes are read high byte first, as TESSARO_FOURCC builds codes, so kSPSuiteNotFoundError
    // gains ('SuNF'). Any unprintable byte, such as a zero, leaves the plain number: 0 gives
    // "Error code: 0".
    for (int shift = 24; shift >= 0; shift -= 8) {
        const unsigned char c = static_cast<unsigned char>(bits >> shift);
        if (!std::isprint(c))
            return text;
        chars += char(c);
    }
    return text + " ('" + chars + "')";
}

SPErr TPluginDialogs::InitErrorDialog(ADMDialogRef dialog)
{
    const ADMDialogSuite* dialogs = gRunningDialogs;
    const auto* texts = dialogs ? static_cast<const TErrorTexts*>(dialogs->GetUserData(dialog)) : nullptr;
    // Without a running suite or user data, the items keep the text the resource gives them.
    if (!texts)
        return kSPNoError;
    texts->Items->SetText(dialogs->GetItem(dialog, TESSARO_ITEM_ERROR_MESSAGE), texts->Message.c_str());
    texts->Items->SetText(dialogs->GetItem(dialog, TESSARO_ITEM_ERROR_CODE), texts->Code.c_str());
    return kSPNoError;
}

void TPluginDialogs::ShowError(const TPluginError& error) const
{
    if (!FSuites.DialogSuite() || !FSuites.ItemSuite())
        return;
    TErrorTexts texts{FSuites.ItemSuite(), error.Message(), CodeText(error.Code)};
    // The pointer is saved and restored around Modal so that a nested error dialog leaves the
    // outer one's pointer intact.
    const ADMDialogSuite* outer = gRunningDialogs;
    gRunningDialogs = FSuites.DialogSuite();
    FSuites.DialogSuite()->Modal(FSelf, "Error Dialog", TESSARO_ERROR_DIALOG, kADMModalDialogStyle,
                                 &TPluginDialogs::InitErrorDialog, &texts, 0);
    gRunningDialogs = outer;
}
