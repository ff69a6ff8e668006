#pragma once
// The Windows declarations name their narrow and wide functions by macros
// (GetClassInfo, FindWindow, ...) that would rename the toolkit's own members:
// included after the Windows headers and before the toolkit's, it drops them.
// Tessel's dialog code calls the Windows functions by their A names.
#ifdef CopyFile
#undef CopyFile
#endif
#ifdef CreateDialogIndirectParam
#undef CreateDialogIndirectParam
#endif
#ifdef CreateDialogParam
#undef CreateDialogParam
#endif
#ifdef CreateDirectory
#undef CreateDirectory
#endif
#ifdef CreateFile
#undef CreateFile
#endif
#ifdef CreateFont
#undef CreateFont
#endif
#ifdef CreateFontIndirect
#undef CreateFontIndirect
#endif
#ifdef CreateWindow
#undef CreateWindow
#endif
#ifdef CreateWindowEx
#undef CreateWindowEx
#endif
#ifdef DefDlgProc
#undef DefDlgProc
#endif
#ifdef DefWindowProc
#undef DefWindowProc
#endif
#ifdef DeleteFile
#undef DeleteFile
#endif
#ifdef DialogBoxIndirectParam
#undef DialogBoxIndirectParam
#endif
#ifdef DialogBoxParam
#undef DialogBoxParam
#endif
#ifdef DispatchMessage
#undef DispatchMessage
#endif
#ifdef DrawText
#undef DrawText
#endif
#ifdef FindFirstFile
#undef FindFirstFile
#endif
#ifdef FindNextFile
#undef FindNextFile
#endif
#ifdef FindResource
#undef FindResource
#endif
#ifdef FindResourceEx
#undef FindResourceEx
#endif
#ifdef FormatMessage
#undef FormatMessage
#endif
#ifdef GetClassInfo
#undef GetClassInfo
#endif
#ifdef GetClassInfoEx
#undef GetClassInfoEx
#endif
#ifdef GetClassName
#undef GetClassName
#endif
#ifdef GetComputerName
#undef GetComputerName
#endif
#ifdef GetCurrentDirectory
#undef GetCurrentDirectory
#endif
#ifdef GetDateFormat
#undef GetDateFormat
#endif
#ifdef GetDiskFreeSpace
#undef GetDiskFreeSpace
#endif
#ifdef GetDiskFreeSpaceEx
#undef GetDiskFreeSpaceEx
#endif
#ifdef GetDlgItemText
#undef GetDlgItemText
#endif
#ifdef GetFileAttributes
#undef GetFileAttributes
#endif
#ifdef GetFullPathName
#undef GetFullPathName
#endif
#ifdef GetLocaleInfo
#undef GetLocaleInfo
#endif
#ifdef GetLongPathName
#undef GetLongPathName
#endif
#ifdef GetMessage
#undef GetMessage
#endif
#ifdef GetModuleFileName
#undef GetModuleFileName
#endif
#ifdef GetModuleHandle
#undef GetModuleHandle
#endif
#ifdef GetModuleHandleEx
#undef GetModuleHandleEx
#endif
#ifdef GetMonitorInfo
#undef GetMonitorInfo
#endif
#ifdef GetOpenFileName
#undef GetOpenFileName
#endif
#ifdef GetSystemWindowsDirectory
#undef GetSystemWindowsDirectory
#endif
#ifdef GetTempFileName
#undef GetTempFileName
#endif
#ifdef GetTempPath
#undef GetTempPath
#endif
#ifdef GetTextExtentPoint32
#undef GetTextExtentPoint32
#endif
#ifdef GetTimeFormat
#undef GetTimeFormat
#endif
#ifdef GetUserName
#undef GetUserName
#endif
#ifdef GetVersionEx
#undef GetVersionEx
#endif
#ifdef GetWindowLong
#undef GetWindowLong
#endif
#ifdef GetWindowLongPtr
#undef GetWindowLongPtr
#endif
#ifdef GetWindowText
#undef GetWindowText
#endif
#ifdef GetWindowTextLength
#undef GetWindowTextLength
#endif
#ifdef GetWindowsDirectory
#undef GetWindowsDirectory
#endif
#ifdef IsDialogMessage
#undef IsDialogMessage
#endif
#ifdef LoadLibrary
#undef LoadLibrary
#endif
#ifdef LoadLibraryEx
#undef LoadLibraryEx
#endif
#ifdef LoadString
#undef LoadString
#endif
#ifdef MapVirtualKey
#undef MapVirtualKey
#endif
#ifdef MessageBox
#undef MessageBox
#endif
#ifdef MoveFile
#undef MoveFile
#endif
#ifdef MoveFileEx
#undef MoveFileEx
#endif
#ifdef OutputDebugString
#undef OutputDebugString
#endif
#ifdef PeekMessage
#undef PeekMessage
#endif
#ifdef PostMessage
#undef PostMessage
#endif
#ifdef RegisterClass
#undef RegisterClass
#endif
#ifdef RegisterClassEx
#undef RegisterClassEx
#endif
#ifdef RemoveDirectory
#undef RemoveDirectory
#endif
#ifdef SHBrowseForFolder
#undef SHBrowseForFolder
#endif
#ifdef SHGetFileInfo
#undef SHGetFileInfo
#endif
#ifdef SHGetFolderPath
#undef SHGetFolderPath
#endif
#ifdef SHGetPathFromIDList
#undef SHGetPathFromIDList
#endif
#ifdef SendDlgItemMessage
#undef SendDlgItemMessage
#endif
#ifdef SendMessage
#undef SendMessage
#endif
#ifdef SetCurrentDirectory
#undef SetCurrentDirectory
#endif
#ifdef SetDlgItemText
#undef SetDlgItemText
#endif
#ifdef SetFileAttributes
#undef SetFileAttributes
#endif
#ifdef SetWindowLong
#undef SetWindowLong
#endif
#ifdef SetWindowLongPtr
#undef SetWindowLongPtr
#endif
#ifdef SetWindowText
#undef SetWindowText
#endif
#ifdef TextOut
#undef TextOut
#endif
#ifdef UnregisterClass
#undef UnregisterClass
#endif
