// Win
HFT_TABLE(Win, "Win", gWinHFT)
HFT_ENTRY(1, WinAppGetModalParent, HWND, (AVDoc doc))
HFT_ENTRY(2, WinAppGetCurrentModalParent, HWND, ())
HFT_ENTRY(3, WinAppGetMainWindow, HWND, ())
HFT_TABLE_END
