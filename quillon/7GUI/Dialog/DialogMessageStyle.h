#pragma once
// The style word of the message box and what follows from it, without the
// toolkit.
#include "Dict/DictEntryMap.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class wxWindow;

namespace Dialog {

// Style bits.
enum : int32_t {
    styleOK = 0x4,
    styleYesNo = 0x8,
    styleCancel = 0x10,
    styleYes = 0x20,
    styleNo = 0x40,
    styleDefaultNo = 0x80,
    styleIconMask = 0xF00,
    styleIconWarning = 0x100,
    styleIconError = 0x200,
    styleIconInformation = 0x800,
};

// Window ids of the buttons and the codes they close the dialog with.
enum : int {
    idCancel = 1000,
    idOK = 1001,
    idNo = 1002,
    idYes = 1003,
    resultOK = 5100,
    resultCancel = 5101,
    resultYes = 5103,
    resultNo = 5104,
};

enum class EIcon { warning, error, information };

// The buttons of a style in creation order and the default one (0: none).
// 0x80 without a No button fails the assertion "buNo".
struct CButtonPlan {
    std::vector<int> ids;
    int defaultId = 0;
};
CButtonPlan planButtons(int32_t style);
EIcon iconOf(int32_t style);
// 4 for OK, 32 for Yes, 64 for No, 16 for anything else.
int mapResult(int closeCode);
// Characters per line of the message text.
int wrapWidthFor(size_t textLength);
// The text as the dialog shows it: wrapped by characters, lines joined by
// line feeds.
std::wstring wrapMessageText(const std::wstring& text);
// The button label of ("CMD", key, "short"); "OK" when the dictionary has
// no OK label.
std::wstring buttonLabel(int id);

// Shows the box modally and answers 4, 16, 32 or 64. Without a toolkit the
// text goes to the host's message box, owned by the host's main window.
int showMessage(const std::wstring& text, const std::wstring& caption, int32_t style, wxWindow* parent);
int showMessageByKey(const Dict::CEntryKey& textKey, const Dict::CEntryKey& captionKey, int32_t style,
                     wxWindow* parent);



namespace Detail {
// The host's message box (no toolkit object is touched).
int showHostMessageBox(const std::wstring& text, const std::wstring& caption, int32_t style, uint32_t owner);
// A dictionary text; the entry name when the dictionary cannot be read.
std::wstring dictText(const std::string& group, const std::string& key, const std::string& variant);
} // namespace Detail

} // namespace Dialog
