/*
 * Declares the constants, structures and functions through which programs create windows, exchange
 * messages and run dialogs in the Win32 manner. The style values and IDC_STATIC stand before the
 * RC_INVOKED guard, so a resource script can include them without meeting C declarations. Control
 * normally runs from class registration through window creation to a loop that fetches, translates
 * and dispatches messages to a WNDPROC or DLGPROC, with modal dialogs returning a result directly.
 * Functions that handle text come in A and W forms, and the macros at the end bind the plain names
 * to the A forms whatever the build settings.
 */
#pragma once
// User interface: message boxes, windows, messages, dialogs and the standard
// controls. Everything runs headless on the stand-in's own window manager;
// every modal interaction goes through the UI driver, which records it and
// answers from a script or with the default answer, so nothing ever waits
// for a person. The window functions answer only on the thread that created
// the first window (others get ERROR_INVALID_THREAD_ID).
#include "windef.h"

// A message box type is the sum of one value from each group: buttons in bits 0 to 3, icon in bits
// 4 to 7, default button in bits 8 to 11, then modality and placement flags.
#define MB_OK 0x00000000L
#define MB_OKCANCEL 0x00000001L
#define MB_ABORTRETRYIGNORE 0x00000002L
#define MB_YESNOCANCEL 0x00000003L
#define MB_YESNO 0x00000004L
#define MB_RETRYCANCEL 0x00000005L
// Button sets are numbers, not flags, so mask before comparing. For type 0x34, type & MB_TYPEMASK
// gives 4, which is MB_YESNO; testing a bare bit would also match other sets, since MB_RETRYCANCEL
// (5) contains bit 4 as well.
#define MB_TYPEMASK 0x0000000FL
#define MB_ICONHAND 0x00000010L
#define MB_ICONERROR MB_ICONHAND
#define MB_ICONSTOP MB_ICONHAND
#define MB_ICONQUESTION 0x00000020L
// This equals MB_ICONHAND | MB_ICONQUESTION numerically, so icons must be compared after masking
// with MB_ICONMASK and never tested bit by bit.
#define MB_ICONEXCLAMATION 0x00000030L
#define MB_ICONWARNING MB_ICONEXCLAMATION
#define MB_ICONASTERISK 0x00000040L
#define MB_ICONINFORMATION MB_ICONASTERISK
#define MB_ICONMASK 0x000000F0L
#define MB_DEFBUTTON1 0x00000000L
#define MB_DEFBUTTON2 0x00000100L
#define MB_DEFBUTTON3 0x00000200L
#define MB_DEFMASK 0x00000F00L
#define MB_APPLMODAL 0x00000000L
#define MB_SYSTEMMODAL 0x00001000L
#define MB_TASKMODAL 0x00002000L
#define MB_MODEMASK 0x00003000L
#define MB_SETFOREGROUND 0x00010000L
#define MB_TOPMOST 0x00040000L

// These double as message box answers and as the usual control ids of dialog buttons. Numbering
// starts at 1 because 0 is the Win32 failure result of MessageBox.
#define IDOK 1
#define IDCANCEL 2
#define IDABORT 3
#define IDRETRY 4
#define IDIGNORE 5
#define IDYES 6
#define IDNO 7

// ---- window styles -----------------------------------------------------------
#define WS_OVERLAPPED 0x00000000L
#define WS_POPUP 0x80000000L
// Decides how the menu argument of CreateWindowEx is read: for a child window that slot carries
// the control id, otherwise a menu handle.
#define WS_CHILD 0x40000000L
#define WS_MINIMIZE 0x20000000L
#define WS_VISIBLE 0x10000000L
#define WS_DISABLED 0x08000000L
#define WS_CLIPSIBLINGS 0x04000000L
#define WS_CLIPCHILDREN 0x02000000L
#define WS_MAXIMIZE 0x01000000L
// Two bits together, WS_BORDER | WS_DLGFRAME. A plain border already makes style & WS_CAPTION
// nonzero, so a test for a caption has to compare the masked value with WS_CAPTION itself.
#define WS_CAPTION 0x00C00000L
#define WS_BORDER 0x00800000L
#define WS_DLGFRAME 0x00400000L
#define WS_VSCROLL 0x00200000L
#define WS_HSCROLL 0x00100000L
#define WS_SYSMENU 0x00080000L
#define WS_THICKFRAME 0x00040000L
// WS_GROUP and WS_TABSTOP share their bits with WS_MINIMIZEBOX and WS_MAXIMIZEBOX. The meaning
// depends on the window: controls in a dialog use the first pair, framed windows the second.
#define WS_GROUP 0x00020000L
#define WS_TABSTOP 0x00010000L
#define WS_MINIMIZEBOX 0x00020000L
#define WS_MAXIMIZEBOX 0x00010000L
// Comes to 0x00CF0000. WS_OVERLAPPED adds nothing because it is zero, so it cannot be detected
// with a bit test; a window is overlapped when neither WS_POPUP nor WS_CHILD is set.
#define WS_OVERLAPPEDWINDOW (WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX)
#define WS_POPUPWINDOW (WS_POPUP | WS_BORDER | WS_SYSMENU)

#define WS_EX_DLGMODALFRAME 0x00000001L
#define WS_EX_NOPARENTNOTIFY 0x00000004L
#define WS_EX_TOPMOST 0x00000008L
#define WS_EX_TRANSPARENT 0x00000020L
#define WS_EX_TOOLWINDOW 0x00000080L
#define WS_EX_WINDOWEDGE 0x00000100L
#define WS_EX_CLIENTEDGE 0x00000200L
#define WS_EX_CONTEXTHELP 0x00000400L
#define WS_EX_STATICEDGE 0x00020000L
#define WS_EX_CONTROLPARENT 0x00010000L

// ---- dialog styles --------------------------------------------------------------
#define DS_ABSALIGN 0x01L
// Dialog styles sit in the low 16 bits, which Win32 leaves to each window class, while the WS_
// styles use the high 16. The same low bit therefore means different things for a dialog, a button
// or an edit control.
#define DS_SYSMODAL 0x02L
#define DS_LOCALEDIT 0x20L
// With this style the template carries a point size and a font name after its title, so a parser
// must read those extra fields before it reaches the first item.
#define DS_SETFONT 0x40L
#define DS_MODALFRAME 0x80L
#define DS_NOIDLEMSG 0x100L
#define DS_SETFOREGROUND 0x200L
#define DS_3DLOOK 0x0004L
#define DS_FIXEDSYS 0x0008L
#define DS_NOFAILCREATE 0x0010L
#define DS_CONTROL 0x0400L
#define DS_CENTER 0x0800L
#define DS_CENTERMOUSE 0x1000L
#define DS_CONTEXTHELP 0x2000L
// Comes to 0x48, two bits. Test both, because DS_SETFONT alone already makes the masked value
// nonzero.
#define DS_SHELLFONT (DS_SETFONT | DS_FIXEDSYS)

// ---- button styles ------------------------------------------------------------
#define BS_PUSHBUTTON 0x00000000L
// The button kinds up to BS_OWNERDRAW are consecutive numbers in the low four bits, so exactly one
// can be chosen; the BS_ values from BS_LEFTTEXT upwards are added to it.
#define BS_DEFPUSHBUTTON 0x00000001L
#define BS_CHECKBOX 0x00000002L
#define BS_AUTOCHECKBOX 0x00000003L
#define BS_RADIOBUTTON 0x00000004L
#define BS_3STATE 0x00000005L
#define BS_AUTO3STATE 0x00000006L
#define BS_GROUPBOX 0x00000007L
#define BS_USERBUTTON 0x00000008L
#define BS_AUTORADIOBUTTON 0x00000009L
#define BS_PUSHBOX 0x0000000AL
#define BS_OWNERDRAW 0x0000000BL
// Isolates the kind. A style of 0x2003 masks to 3, BS_AUTOCHECKBOX, with BS_MULTILINE left over.
// Without the mask, a test for BS_CHECKBOX (2) would also match this button.
#define BS_TYPEMASK 0x0000000FL
#define BS_LEFTTEXT 0x00000020L
#define BS_TEXT 0x00000000L
#define BS_ICON 0x00000040L
#define BS_BITMAP 0x00000080L
#define BS_LEFT 0x00000100L
#define BS_RIGHT 0x00000200L
// Centring is both edge bits together: 0x100 | 0x200 horizontally, and likewise BS_TOP | BS_BOTTOM
// for BS_VCENTER. Check for the pair before checking for one edge.
#define BS_CENTER 0x00000300L
#define BS_TOP 0x00000400L
#define BS_BOTTOM 0x00000800L
#define BS_VCENTER 0x00000C00L
#define BS_PUSHLIKE 0x00001000L
#define BS_MULTILINE 0x00002000L
#define BS_NOTIFY 0x00004000L
#define BS_FLAT 0x00008000L

// ---- edit styles ----------------------------------------------------------------
#define ES_LEFT 0x0000L
// ES_LEFT is zero, so left alignment is the absence of both ES_CENTER and ES_RIGHT.
#define ES_CENTER 0x0001L
#define ES_RIGHT 0x0002L
#define ES_MULTILINE 0x0004L
#define ES_UPPERCASE 0x0008L
#define ES_LOWERCASE 0x0010L
#define ES_PASSWORD 0x0020L
#define ES_AUTOVSCROLL 0x0040L
#define ES_AUTOHSCROLL 0x0080L
#define ES_NOHIDESEL 0x0100L
#define ES_OEMCONVERT 0x0400L
#define ES_READONLY 0x0800L
#define ES_WANTRETURN 0x1000L
#define ES_NUMBER 0x2000L

// ---- static styles --------------------------------------------------------------
#define SS_LEFT 0x00000000L
#define SS_CENTER 0x00000001L
#define SS_RIGHT 0x00000002L
#define SS_ICON 0x00000003L
#define SS_BLACKRECT 0x00000004L
#define SS_GRAYRECT 0x00000005L
#define SS_WHITERECT 0x00000006L
#define SS_BLACKFRAME 0x00000007L
#define SS_GRAYFRAME 0x00000008L
#define SS_WHITEFRAME 0x00000009L
#define SS_SIMPLE 0x0000000BL
#define SS_LEFTNOWORDWRAP 0x0000000CL
#define SS_OWNERDRAW 0x0000000DL
#define SS_BITMAP 0x0000000EL
#define SS_ETCHEDHORZ 0x00000010L
#define SS_ETCHEDVERT 0x00000011L
#define SS_ETCHEDFRAME 0x00000012L
// Static kinds need five bits because the etched kinds start at 0x10. SS_ETCHEDHORZ masked with
// only four bits would look like SS_LEFT.
#define SS_TYPEMASK 0x0000001FL
#define SS_NOPREFIX 0x00000080L
#define SS_REALSIZECONTROL 0x00000040L
#define SS_NOTIFY 0x00000100L
#define SS_CENTERIMAGE 0x00000200L
#define SS_SUNKEN 0x00001000L

// ---- list box styles ------------------------------------------------------------
#define LBS_NOTIFY 0x0001L
#define LBS_SORT 0x0002L
#define LBS_NOREDRAW 0x0004L
#define LBS_MULTIPLESEL 0x0008L
#define LBS_HASSTRINGS 0x0040L
#define LBS_USETABSTOPS 0x0080L
#define LBS_NOINTEGRALHEIGHT 0x0100L
#define LBS_MULTICOLUMN 0x0200L
#define LBS_WANTKEYBOARDINPUT 0x0400L
#define LBS_EXTENDEDSEL 0x0800L
#define LBS_DISABLENOSCROLL 0x1000L
#define LBS_NOSEL 0x4000L
// Mixes list box bits with general window bits and comes to 0x00A00003, so it brings a border and
// a vertical scroll bar as well as sorting and notifications.
#define LBS_STANDARD (LBS_NOTIFY | LBS_SORT | WS_VSCROLL | WS_BORDER)

// ---- combo box styles -----------------------------------------------------------
#define CBS_SIMPLE 0x0001L
#define CBS_DROPDOWN 0x0002L
// The three combo box kinds fill the low two bits, and this one equals CBS_SIMPLE | CBS_DROPDOWN.
// Compare style & 3 with the kind; testing CBS_DROPDOWN alone would also accept a drop-down list.
#define CBS_DROPDOWNLIST 0x0003L
#define CBS_AUTOHSCROLL 0x0040L
#define CBS_OEMCONVERT 0x0080L
#define CBS_SORT 0x0100L
#define CBS_HASSTRINGS 0x0200L
#define CBS_NOINTEGRALHEIGHT 0x0400L
#define CBS_DISABLENOSCROLL 0x0800L

// ---- scroll bar styles ----------------------------------------------------------
#define SBS_HORZ 0x0000L
#define SBS_VERT 0x0001L

// ---- dialog item ids --------------------------------------------------------------
#define IDC_STATIC (-1)

#ifndef RC_INVOKED

// ---- messages -----------------------------------------------------------------
#define WM_NULL 0x0000
// Message numbers do not give the order of arrival. During creation WM_NCCREATE (0x0081) comes
// before WM_CREATE, and at the end WM_NCDESTROY (0x0082) follows WM_DESTROY, which makes it the
// usual place to release per-window data.
#define WM_CREATE 0x0001
#define WM_DESTROY 0x0002
#define WM_MOVE 0x0003
#define WM_SIZE 0x0005
#define WM_ACTIVATE 0x0006
#define WM_SETFOCUS 0x0007
#define WM_KILLFOCUS 0x0008
#define WM_ENABLE 0x000A
#define WM_SETTEXT 0x000C
#define WM_GETTEXT 0x000D
#define WM_GETTEXTLENGTH 0x000E
#define WM_PAINT 0x000F
#define WM_CLOSE 0x0010
// Ends a message loop and is never dispatched to a window procedure; wParam carries the exit code
// given to PostQuitMessage.
#define WM_QUIT 0x0012
#define WM_ERASEBKGND 0x0014
#define WM_SHOWWINDOW 0x0018
#define WM_GETMINMAXINFO 0x0024
#define WM_DRAWITEM 0x002B
#define WM_SETFONT 0x0030
#define WM_GETFONT 0x0031
#define WM_WINDOWPOSCHANGED 0x0047
#define WM_NCCREATE 0x0081
#define WM_NCDESTROY 0x0082
#define WM_KEYDOWN 0x0100
#define WM_KEYUP 0x0101
#define WM_CHAR 0x0102
#define WM_SYSKEYDOWN 0x0104
#define WM_SYSKEYUP 0x0105
#define WM_SYSCHAR 0x0106
#define WM_INITDIALOG 0x0110
// The low word of wParam is the control id, the high word the notification code, and lParam the
// control's window. Id 5 sending EN_CHANGE gives wParam 0x03000005.
#define WM_COMMAND 0x0111
#define WM_SYSCOMMAND 0x0112
#define WM_TIMER 0x0113
#define WM_HSCROLL 0x0114
#define WM_VSCROLL 0x0115
// The colour messages let a parent style its controls: wParam is the control's device context, and
// the answer is the background brush, which the parent keeps ownership of.
#define WM_CTLCOLOREDIT 0x0133
#define WM_CTLCOLORLISTBOX 0x0134
#define WM_CTLCOLORBTN 0x0135
#define WM_CTLCOLORDLG 0x0136
#define WM_CTLCOLORSCROLLBAR 0x0137
#define WM_CTLCOLORSTATIC 0x0138
#define WM_MOUSEMOVE 0x0200
#define WM_LBUTTONDOWN 0x0201
#define WM_LBUTTONUP 0x0202
#define WM_LBUTTONDBLCLK 0x0203
#define WM_EXITSIZEMOVE 0x0232
// Numbers from here up to 0x7FFF are private to a window class, so the same value can mean
// different things to different classes. DM_GETDEFID and DM_SETDEFID below are such numbers and
// make sense only when sent to a dialog.
#define WM_USER 0x0400
#define DM_GETDEFID (WM_USER + 0)
#define DM_SETDEFID (WM_USER + 1)
// Found in the high word of the answer to DM_GETDEFID, with the default button's id in the low
// word. Without this marker the low word says nothing, since 0 alone means there is no default
// button.
#define DC_HASDEFID 0x534B

#define WA_INACTIVE 0
#define WA_ACTIVE 1
#define WA_CLICKACTIVE 2

// Win32 uses the low four bits of wParam in WM_SYSCOMMAND internally, so compare (wParam & 0xFFF0)
// with this value.
#define SC_CLOSE 0xF060

#define SIZE_RESTORED 0

// The request is in the low word of wParam for WM_HSCROLL and WM_VSCROLL. The two thumb codes put
// the position in the high word, which limits it to 16 bits.
#define SB_LINEUP 0
#define SB_LINEDOWN 1
#define SB_PAGEUP 2
#define SB_PAGEDOWN 3
#define SB_THUMBPOSITION 4
#define SB_THUMBTRACK 5
#define SB_TOP 6
#define SB_BOTTOM 7
#define SB_ENDSCROLL 8

// Bits, not codes: the wParam of a mouse message can hold several of them at once, such as 0x0005
// for a left-button drag with Shift held.
#define MK_LBUTTON 0x0001
#define MK_SHIFT 0x0004
#define MK_CONTROL 0x0008

// ---- virtual keys -----------------------------------------------------------------
#define VK_BACK 0x08
#define VK_TAB 0x09
#define VK_RETURN 0x0D
#define VK_SHIFT 0x10
#define VK_CONTROL 0x11
#define VK_MENU 0x12
#define VK_ESCAPE 0x1B
#define VK_SPACE 0x20
#define VK_PRIOR 0x21
#define VK_NEXT 0x22
#define VK_END 0x23
#define VK_HOME 0x24
#define VK_LEFT 0x25
#define VK_UP 0x26
#define VK_RIGHT 0x27
#define VK_DOWN 0x28
#define VK_INSERT 0x2D
#define VK_DELETE 0x2E
#define VK_F4 0x73

#define MAPVK_VK_TO_VSC 0
#define MAPVK_VSC_TO_VK 1
#define MAPVK_VK_TO_CHAR 2

// ---- callbacks and structures ------------------------------------------------------
typedef LRESULT (*WNDPROC)(HWND, UINT, WPARAM, LPARAM);
// Unlike a WNDPROC, a dialog procedure answers TRUE when it handled the message and FALSE to ask
// for default handling. A real message result goes into DWLP_MSGRESULT, apart from a few messages
// such as the WM_CTLCOLOR group whose answer is returned directly.
typedef INT_PTR (*DLGPROC)(HWND, UINT, WPARAM, LPARAM);

// One queued message, filled by GetMessage or PeekMessage and passed on to TranslateMessage and
// DispatchMessage. A null hwnd marks a message for the thread, which has no window procedure to
// receive it.
typedef struct tagMSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
} MSG, *PMSG, *LPMSG;

#define CS_VREDRAW 0x0001
#define CS_HREDRAW 0x0002
#define CS_DBLCLKS 0x0008
#define CS_OWNDC 0x0020
#define CS_NOCLOSE 0x0200
#define CS_SAVEBITS 0x0800
#define CS_GLOBALCLASS 0x4000

// The first four walk siblings in z-order from the top; GW_OWNER goes to the owner and GW_CHILD to
// the topmost child.
#define GW_HWNDFIRST 0
#define GW_HWNDLAST 1
#define GW_HWNDNEXT 2
#define GW_HWNDPREV 3
#define GW_OWNER 4
#define GW_CHILD 5

// Only the Ptr forms of the slots that hold pointers exist (GWL_USERDATA,
// GWL_WNDPROC and DWL_MSGRESULT are left undeclared on purpose): the 32-bit
// Get/SetWindowLong serve GWL_STYLE and GWL_EXSTYLE alone.
#define GWL_STYLE (-16)
#define GWL_EXSTYLE (-20)
// Negative indexes name the window's own slots; zero and above are byte offsets into the extra
// storage requested with cbWndExtra.
#define GWLP_WNDPROC (-4)
#define GWLP_HINSTANCE (-6)
#define GWLP_HWNDPARENT (-8)
#define GWLP_ID (-12)
#define GWLP_USERDATA (-21)
#define DWLP_MSGRESULT 0
// Dialog slots are byte offsets laid one after another, so they move with the pointer size: with
// 8-byte LRESULT and pointers they are 0, 8 and 16, with 4-byte ones 0, 4 and 8. A literal offset
// would break on one of the two.
#define DWLP_DLGPROC ((int)sizeof(LRESULT))
#define DWLP_USER ((int)(DWLP_DLGPROC + sizeof(void*)))

// Commands for ShowWindow, not flags: they are consecutive numbers and cannot be combined.
#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_NORMAL 1
#define SW_SHOWMINIMIZED 2
#define SW_SHOWMAXIMIZED 3
#define SW_MAXIMIZE 3
#define SW_SHOWNOACTIVATE 4
#define SW_SHOW 5
#define SW_MINIMIZE 6
#define SW_SHOWMINNOACTIVE 7
#define SW_SHOWNA 8
#define SW_RESTORE 9
#define SW_SHOWDEFAULT 10

// The SWP_NO flags say which arguments of SetWindowPos to ignore. SWP_NOSIZE | SWP_NOZORDER
// (0x0005) moves a window and disregards the width, height and insertAfter values.
#define SWP_NOSIZE 0x0001
#define SWP_NOMOVE 0x0002
#define SWP_NOZORDER 0x0004
#define SWP_NOREDRAW 0x0008
#define SWP_NOACTIVATE 0x0010
#define SWP_FRAMECHANGED 0x0020
#define SWP_SHOWWINDOW 0x0040
#define SWP_HIDEWINDOW 0x0080

// Most of these come as opposites, such as RDW_INVALIDATE with RDW_VALIDATE and RDW_ERASE with
// RDW_NOERASE. RDW_ERASE has an effect only together with RDW_INVALIDATE.
#define RDW_INVALIDATE 0x0001
#define RDW_INTERNALPAINT 0x0002
#define RDW_ERASE 0x0004
#define RDW_VALIDATE 0x0008
#define RDW_NOINTERNALPAINT 0x0010
#define RDW_NOERASE 0x0020
#define RDW_NOCHILDREN 0x0040
#define RDW_ALLCHILDREN 0x0080
#define RDW_UPDATENOW 0x0100
#define RDW_ERASENOW 0x0200
#define RDW_FRAME 0x0400
#define RDW_NOFRAME 0x0800

// The cast turns the top bit into the lowest int value, which no sensible coordinate uses. In
// Win32 it is honoured only for overlapped windows, as x or as width.
#define CW_USEDEFAULT ((int)0x80000000)

// ---- control messages and notifications -------------------------------------------
#define BM_GETCHECK 0x00F0
#define BM_SETCHECK 0x00F1
#define BM_GETSTATE 0x00F2
#define BM_SETSTATE 0x00F3
#define BM_SETSTYLE 0x00F4
#define BM_CLICK 0x00F5
#define BST_UNCHECKED 0x0000
#define BST_CHECKED 0x0001
#define BST_INDETERMINATE 0x0002
// BM_GETSTATE mixes these bits with the check state, so mask with 3 before comparing: 0x0009 is a
// checked button that has the focus.
#define BST_PUSHED 0x0004
#define BST_FOCUS 0x0008
#define BN_CLICKED 0
#define BN_DOUBLECLICKED 5
#define BN_SETFOCUS 6
#define BN_KILLFOCUS 7

#define EM_GETSEL 0x00B0
#define EM_SETSEL 0x00B1
#define EM_GETMODIFY 0x00B8
#define EM_SETMODIFY 0x00B9
#define EM_GETLINECOUNT 0x00BA
#define EM_REPLACESEL 0x00C2
#define EM_LIMITTEXT 0x00C5
// A second name for the same number, so a switch over messages cannot list both.
#define EM_SETLIMITTEXT EM_LIMITTEXT
#define EM_SETPASSWORDCHAR 0x00CC
#define EM_SETREADONLY 0x00CF
#define EM_GETPASSWORDCHAR 0x00D2
#define EM_GETLIMITTEXT 0x00D5
#define EN_SETFOCUS 0x0100
#define EN_KILLFOCUS 0x0200
#define EN_CHANGE 0x0300
#define EN_UPDATE 0x0400
#define EN_MAXTEXT 0x0501

#define STM_SETIMAGE 0x0172
#define STM_GETIMAGE 0x0173
#define STN_CLICKED 0
#define STN_DBLCLK 1

#define LB_OKAY 0
// Indexes and counts start at 0, so failure has to be negative. Test for LB_ERR explicitly,
// because index 0 is a valid answer. Item data of -1 cannot be told apart from an error.
#define LB_ERR (-1)
#define LB_ERRSPACE (-2)
#define LB_ADDSTRING 0x0180
#define LB_INSERTSTRING 0x0181
#define LB_DELETESTRING 0x0182
#define LB_RESETCONTENT 0x0184
#define LB_SETSEL 0x0185
#define LB_SETCURSEL 0x0186
#define LB_GETSEL 0x0187
#define LB_GETCURSEL 0x0188
#define LB_GETTEXT 0x0189
#define LB_GETTEXTLEN 0x018A
#define LB_GETCOUNT 0x018B
#define LB_SELECTSTRING 0x018C
#define LB_GETTOPINDEX 0x018E
#define LB_FINDSTRING 0x018F
#define LB_GETSELCOUNT 0x0190
#define LB_GETSELITEMS 0x0191
#define LB_SETTOPINDEX 0x0197
#define LB_GETITEMDATA 0x0199
#define LB_SETITEMDATA 0x019A
#define LB_SETCARETINDEX 0x019E
#define LB_GETCARETINDEX 0x019F
#define LB_FINDSTRINGEXACT 0x01A2
// Notification codes are unique only within one kind of control. Code 4 is LBN_SETFOCUS from a
// list box but CBN_KILLFOCUS from a combo box, so a WM_COMMAND handler must check the control id
// first.
#define LBN_SELCHANGE 1
#define LBN_DBLCLK 2
#define LBN_SELCANCEL 3
#define LBN_SETFOCUS 4
#define LBN_KILLFOCUS 5

#define CB_OKAY 0
// Same values and the same rule as the list box results: compare with the constant, since 0 is a
// valid index.
#define CB_ERR (-1)
#define CB_ERRSPACE (-2)
#define CB_GETEDITSEL 0x0140
#define CB_LIMITTEXT 0x0141
#define CB_SETEDITSEL 0x0142
#define CB_ADDSTRING 0x0143
#define CB_DELETESTRING 0x0144
#define CB_GETCOUNT 0x0146
#define CB_GETCURSEL 0x0147
#define CB_GETLBTEXT 0x0148
#define CB_GETLBTEXTLEN 0x0149
#define CB_INSERTSTRING 0x014A
#define CB_RESETCONTENT 0x014B
#define CB_FINDSTRING 0x014C
#define CB_SELECTSTRING 0x014D
#define CB_SETCURSEL 0x014E
#define CB_SHOWDROPDOWN 0x014F
#define CB_GETITEMDATA 0x0150
#define CB_SETITEMDATA 0x0151
#define CB_GETDROPPEDSTATE 0x0157
#define CB_FINDSTRINGEXACT 0x0158
#define CBN_ERRSPACE (-1)
#define CBN_SELCHANGE 1
#define CBN_DBLCLK 2
#define CBN_SETFOCUS 3
#define CBN_KILLFOCUS 4
#define CBN_EDITCHANGE 5
#define CBN_EDITUPDATE 6
#define CBN_DROPDOWN 7
#define CBN_CLOSEUP 8
#define CBN_SELENDOK 9
#define CBN_SELENDCANCEL 10

#define SBM_SETPOS 0x00E0
#define SBM_GETPOS 0x00E1
#define SBM_SETRANGE 0x00E2
#define SBM_GETRANGE 0x00E3

// ---- owner drawing and frames -----------------------------------------------------
#define ODT_LISTBOX 2
#define ODT_COMBOBOX 3
#define ODT_BUTTON 4
#define ODT_STATIC 5
#define ODA_DRAWENTIRE 0x0001
#define ODA_SELECT 0x0002
#define ODA_FOCUS 0x0004
// Describes how the item should look after drawing, and several bits can be set together; the ODA_
// values instead say what caused the request.
#define ODS_SELECTED 0x0001
#define ODS_GRAYED 0x0002
#define ODS_DISABLED 0x0004
#define ODS_CHECKED 0x0008
#define ODS_FOCUS 0x0010

#define DFC_CAPTION 1
#define DFC_MENU 2
#define DFC_SCROLL 3
#define DFC_BUTTON 4
// State bits are read relative to the DFC_ type passed beside them. These belong to DFC_BUTTON,
// where the low part picks the shape and DFCS_PUSHED, DFCS_CHECKED and the others are added.
#define DFCS_BUTTONCHECK 0x0000
#define DFCS_BUTTONRADIO 0x0004
#define DFCS_BUTTON3STATE 0x0008
#define DFCS_BUTTONPUSH 0x0010
#define DFCS_INACTIVE 0x0100
#define DFCS_PUSHED 0x0200
#define DFCS_CHECKED 0x0400
#define DFCS_FLAT 0x4000

#define DT_TOP 0x0000
#define DT_LEFT 0x0000
#define DT_CENTER 0x0001
#define DT_RIGHT 0x0002
// Vertical centring and DT_BOTTOM work in Win32 only together with DT_SINGLELINE. DT_TOP and
// DT_LEFT are zero, the defaults when no other alignment is given.
#define DT_VCENTER 0x0004
#define DT_BOTTOM 0x0008
#define DT_WORDBREAK 0x0010
#define DT_SINGLELINE 0x0020
#define DT_EXPANDTABS 0x0040
#define DT_NOCLIP 0x0100
// Measures instead of drawing: the rectangle is resized to fit the text, so the caller must pass
// one it can afford to have changed.
#define DT_CALCRECT 0x0400
#define DT_NOPREFIX 0x0800

// ---- metrics, colours, monitors -------------------------------------------------------
#define SM_CXSCREEN 0
#define SM_CYSCREEN 1
#define SM_CXVSCROLL 2
#define SM_CYHSCROLL 3
#define SM_CYCAPTION 4
#define SM_CXBORDER 5
#define SM_CYBORDER 6
#define SM_CXDLGFRAME 7
#define SM_CYDLGFRAME 8
#define SM_CXFIXEDFRAME SM_CXDLGFRAME
#define SM_CYFIXEDFRAME SM_CYDLGFRAME
#define SM_CXFRAME 32
#define SM_CYFRAME 33
// The bounding box of all monitors. Its origin may be negative when a monitor lies left of or
// above the primary one, so add it to offsets instead of assuming 0.
#define SM_XVIRTUALSCREEN 76
#define SM_YVIRTUALSCREEN 77
#define SM_CXVIRTUALSCREEN 78
#define SM_CYVIRTUALSCREEN 79
#define SM_CMONITORS 80

#define COLOR_SCROLLBAR 0
#define COLOR_BACKGROUND 1
#define COLOR_ACTIVECAPTION 2
#define COLOR_INACTIVECAPTION 3
#define COLOR_MENU 4
#define COLOR_WINDOW 5
#define COLOR_WINDOWFRAME 6
#define COLOR_MENUTEXT 7
#define COLOR_WINDOWTEXT 8
#define COLOR_CAPTIONTEXT 9
#define COLOR_ACTIVEBORDER 10
#define COLOR_INACTIVEBORDER 11
#define COLOR_APPWORKSPACE 12
#define COLOR_HIGHLIGHT 13
#define COLOR_HIGHLIGHTTEXT 14
#define COLOR_BTNFACE 15
#define COLOR_3DFACE COLOR_BTNFACE
#define COLOR_BTNSHADOW 16
#define COLOR_GRAYTEXT 17
#define COLOR_BTNTEXT 18
#define COLOR_INACTIVECAPTIONTEXT 19
#define COLOR_BTNHIGHLIGHT 20
#define COLOR_3DDKSHADOW 21
#define COLOR_3DLIGHT 22
#define COLOR_INFOTEXT 23
#define COLOR_INFOBK 24

// Chooses the answer when the window or point touches no monitor: NULL, the primary one or the
// closest one.
#define MONITOR_DEFAULTTONULL 0x00000000
#define MONITOR_DEFAULTTOPRIMARY 0x00000001
#define MONITOR_DEFAULTTONEAREST 0x00000002
#define MONITORINFOF_PRIMARY 0x00000001

#define IMAGE_BITMAP 0
#define IMAGE_ICON 1
#define IMAGE_CURSOR 2
#define LR_DEFAULTCOLOR 0x00000000
#define LR_MONOCHROME 0x00000001
#define LR_LOADFROMFILE 0x00000010
#define LR_LOADTRANSPARENT 0x00000020
#define LR_DEFAULTSIZE 0x00000040
#define LR_CREATEDIBSECTION 0x00002000
#define LR_SHARED 0x00008000

// Stores a 16-bit atom in a pointer-typed argument. The WORD cast keeps the upper bits zero, which
// is how such a value is told apart from a real string address; it must never be dereferenced.
#define MAKEINTATOM(i) ((LPSTR)((ULONG_PTR)((WORD)(i))))
// The DWORD cast stops sign extension where WPARAM is 64 bits wide. MAKEWPARAM(0, 0x8000) gives
// 0x80000000, whereas widening the signed LONG directly would fill the upper half with ones.
#define MAKEWPARAM(l, h) ((WPARAM)(DWORD)MAKELONG(l, h))
#define MAKELPARAM(l, h) ((LPARAM)(DWORD)MAKELONG(l, h))
#define MAKELRESULT(l, h) ((LRESULT)(DWORD)MAKELONG(l, h))
// Goes through short to keep the sign. A low word of 0xFFFB yields -5; plain LOWORD would give
// 65531 for a point left of the window or on a monitor at negative coordinates.
#define GET_X_LPARAM(lp) ((int)(short)LOWORD(lp))
#define GET_Y_LPARAM(lp) ((int)(short)HIWORD(lp))

// Zero, so leaving a message in the queue is the default; a loop that peeks without PM_REMOVE sees
// the same message again.
#define PM_NOREMOVE 0x0000
#define PM_REMOVE 0x0001
#define PM_NOYIELD 0x0002

// HWND_TOP and HWND_DESKTOP are the same null value, and the function called gives it its meaning:
// SetWindowPos reads it as a z-order position, MapWindowPoints as screen coordinates.
#define HWND_TOP (HWND(0u))
#define HWND_BOTTOM (HWND(1u))
#define HWND_DESKTOP (HWND(0u))

// Carries the arguments of CreateWindowEx to WM_NCCREATE and WM_CREATE through lParam. The fields
// run in exactly the reverse order of the parameters, hence cy before cx and y before x;
// lpCreateParams is the caller's final param argument.
typedef struct tagCREATESTRUCTA {
    LPVOID lpCreateParams;
    HINSTANCE hInstance;
    HMENU hMenu;
    HWND hwndParent;
    int cy;
    int cx;
    int y;
    int x;
    // Signed, unlike the DWORD passed at creation, so a WS_POPUP style reads as negative where
    // LONG is 32 bits. Test bits with a mask rather than comparing sizes.
    LONG style;
    LPCSTR lpszName;
    LPCSTR lpszClass;
    DWORD dwExStyle;
} CREATESTRUCTA, *LPCREATESTRUCTA;
typedef struct tagCREATESTRUCTW {
    LPVOID lpCreateParams;
    HINSTANCE hInstance;
    HMENU hMenu;
    HWND hwndParent;
    int cy;
    int cx;
    int y;
    int x;
    LONG style;
    LPCWSTR lpszName;
    LPCWSTR lpszClass;
    DWORD dwExStyle;
} CREATESTRUCTW, *LPCREATESTRUCTW;
typedef CREATESTRUCTA CREATESTRUCT;
typedef LPCREATESTRUCTA LPCREATESTRUCT;

// Describes a window class for registration. Everything a field does not need may be zero, so
// clear the structure first; leftover values in the handles or the extra byte counts would be
// taken as real.
typedef struct tagWNDCLASSA {
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCSTR lpszMenuName;
    LPCSTR lpszClassName;
} WNDCLASSA, *LPWNDCLASSA;
typedef struct tagWNDCLASSW {
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCWSTR lpszMenuName;
    LPCWSTR lpszClassName;
} WNDCLASSW, *LPWNDCLASSW;
// Adds a leading size and a trailing small icon to WNDCLASSA. The leading field shifts all the
// others, so the two structures cannot be cast to one another.
typedef struct tagWNDCLASSEXA {
    // Set to sizeof the structure before use; Win32 relies on it to recognise the layout.
    UINT cbSize;
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCSTR lpszMenuName;
    LPCSTR lpszClassName;
    HICON hIconSm;
} WNDCLASSEXA, *LPWNDCLASSEXA;
typedef struct tagWNDCLASSEXW {
    UINT cbSize;
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCWSTR lpszMenuName;
    LPCWSTR lpszClassName;
    HICON hIconSm;
} WNDCLASSEXW, *LPWNDCLASSEXW;
typedef WNDCLASSA WNDCLASS;
typedef WNDCLASSEXA WNDCLASSEX;

// Filled by BeginPaint and handed back unchanged to EndPaint. Draw with hdc only between the two;
// rcPaint bounds the area that needs painting, and a nonzero fErase means the background is still
// to be erased.
typedef struct tagPAINTSTRUCT {
    HDC hdc;
    BOOL fErase;
    RECT rcPaint;
    BOOL fRestore;
    BOOL fIncUpdate;
    BYTE rgbReserved[32];
} PAINTSTRUCT, *LPPAINTSTRUCT;

typedef struct tagDRAWITEMSTRUCT {
    UINT CtlType;
    UINT CtlID;
    // The row for list and combo boxes. An empty one reports (UINT)-1, so check this before using
    // it as an index or reading itemData.
    UINT itemID;
    UINT itemAction;
    UINT itemState;
    HWND hwndItem;
    HDC hDC;
    RECT rcItem;
    ULONG_PTR itemData;
} DRAWITEMSTRUCT, *LPDRAWITEMSTRUCT;

// WM_GETMINMAXINFO arrives with the defaults already in place; the handler overwrites only the
// limits it wants to change. The track sizes bound resizing, the other two describe the maximized
// window.
typedef struct tagMINMAXINFO {
    POINT ptReserved;
    POINT ptMaxSize;
    POINT ptMaxPosition;
    POINT ptMinTrackSize;
    POINT ptMaxTrackSize;
} MINMAXINFO, *LPMINMAXINFO;

typedef struct tagWINDOWPOS {
    HWND hwnd;
    HWND hwndInsertAfter;
    int x;
    int y;
    int cx;
    int cy;
    UINT flags;
} WINDOWPOS, *LPWINDOWPOS;

typedef struct tagMONITORINFO {
    // The caller sets this to sizeof(MONITORINFO) before calling GetMonitorInfo, which Win32
    // requires.
    DWORD cbSize;
    RECT rcMonitor;
    RECT rcWork;
    DWORD dwFlags;
} MONITORINFO, *LPMONITORINFO;
// Called once per monitor; returning FALSE ends the enumeration early. The last argument is the
// data value given to EnumDisplayMonitors.
typedef BOOL (*MONITORENUMPROC)(HMONITOR, HDC, LPRECT, LPARAM);

// Dialog templates keep the packed byte layout of the binary resource.
#pragma pack(push, 2)
typedef struct {
    DWORD style;
    DWORD dwExtendedStyle;
    // The number of item templates that follow. Between this header and the first item lie the
    // variable-length menu, class, title and optional font fields, so items cannot be reached by
    // plain array indexing.
    WORD cdit;
    short x;
    short y;
    short cx;
    short cy;
} DLGTEMPLATE;
// One control's fixed part, followed by its class, text and creation data. Each item starts on a
// 4-byte boundary within the template, so after 18 bytes and the strings the reader has to round
// the position up.
typedef struct {
    DWORD style;
    DWORD dwExtendedStyle;
    short x;
    short y;
    short cx;
    short cy;
    WORD id;
} DLGITEMTEMPLATE;
#pragma pack(pop)
// The A and W names are one type because text inside a template is UTF-16 in both cases; the
// suffix matters only for the functions.
typedef DLGTEMPLATE* LPDLGTEMPLATEA;
typedef DLGTEMPLATE* LPDLGTEMPLATEW;
typedef const DLGTEMPLATE* LPCDLGTEMPLATEA;
typedef const DLGTEMPLATE* LPCDLGTEMPLATEW;
typedef LPCDLGTEMPLATEA LPCDLGTEMPLATE;
// The fields add up to 18 bytes: two DWORDs and five 16-bit values. Default packing would round
// the size to 20 for DWORD alignment and shift everything read after the header, so the build
// stops if the packing is lost.
static_assert(sizeof(DLGTEMPLATE) == 18 && sizeof(DLGITEMTEMPLATE) == 18, "the resource's byte layout");

#ifdef __cplusplus
extern "C" {
#endif

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);
int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type);

// The active top-level window of the UI thread, and the window with the
// keyboard focus; NULL when there is none (and on any other thread).
HWND GetActiveWindow(void);
HWND GetFocus(void);

// ---- windows ----------------------------------------------------------------------
// Class lookup: the instance's classes, then global ones, then the predefined
// "Button", "Edit", "Static", "ListBox", "ComboBox", "ScrollBar", the dialog
// class "#32770" and the host's main-window class "HostStandInFrame". NULL
// with 1407 for an unknown class; a procedure answering -1 to WM_CREATE
// (FALSE to WM_NCCREATE) destroys the window and gives NULL.
HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR text, DWORD style, int x, int y, int width, int height,
                     HWND parent, HMENU menuOrId, HINSTANCE instance, LPVOID param);
// Takes UTF-16 strings but otherwise the same arguments as the A form. C linkage rules out
// overloading, which is why each text function needs two distinct names.
HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR text, DWORD style, int x, int y, int width, int height,
                     HWND parent, HMENU menuOrId, HINSTANCE instance, LPVOID param);
BOOL DestroyWindow(HWND window);
BOOL IsWindow(HWND window);
BOOL IsWindowVisible(HWND window);
BOOL IsWindowEnabled(HWND window);
BOOL IsChild(HWND parent, HWND window);
HWND GetParent(HWND window);
HWND GetWindow(HWND window, UINT relation);
HWND GetDesktopWindow(void);
int GetClassNameA(HWND window, LPSTR buffer, int size);
// The size counts characters including the terminator, so a longer name is cut short; the result
// is the length without the terminator.
int GetClassNameW(HWND window, LPWSTR buffer, int size);
BOOL SetWindowTextA(HWND window, LPCSTR text);
BOOL SetWindowTextW(HWND window, LPCWSTR text);
int GetWindowTextA(HWND window, LPSTR buffer, int size);
int GetWindowTextW(HWND window, LPWSTR buffer, int size);
int GetWindowTextLengthA(HWND window);
int GetWindowTextLengthW(HWND window);
LONG_PTR GetWindowLongPtrA(HWND window, int index);
LONG_PTR GetWindowLongPtrW(HWND window, int index);
// Returns the previous value, which may rightly be 0. To tell that from failure, clear the last
// error beforehand and look at it afterwards.
LONG_PTR SetWindowLongPtrA(HWND window, int index, LONG_PTR value);
LONG_PTR SetWindowLongPtrW(HWND window, int index, LONG_PTR value);
LONG GetWindowLongA(HWND window, int index); // GWL_STYLE, GWL_EXSTYLE; others 1413
LONG GetWindowLongW(HWND window, int index);
LONG SetWindowLongA(HWND window, int index, LONG value);
LONG SetWindowLongW(HWND window, int index, LONG value);
// The result is the earlier state, not success: nonzero means the window was disabled before.
// ShowWindow similarly tells whether the window was visible before.
BOOL EnableWindow(HWND window, BOOL enable);
BOOL ShowWindow(HWND window, int command);
HWND SetFocus(HWND window);
HWND SetActiveWindow(HWND window);
BOOL SetForegroundWindow(HWND window);
HWND GetForegroundWindow(void);
BOOL GetWindowRect(HWND window, LPRECT rect);
BOOL GetClientRect(HWND window, LPRECT rect);
BOOL ClientToScreen(HWND window, LPPOINT point);
BOOL ScreenToClient(HWND window, LPPOINT point);
// Converts points in place between two client areas, with a null window standing for the screen. A
// RECT can be passed as two points with count 2.
int MapWindowPoints(HWND from, HWND to, LPPOINT points, UINT count);
BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint);
BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int width, int height, UINT flags);
// A null rectangle means the whole client area. The call only marks the area; painting follows
// with WM_PAINT, or at once through UpdateWindow.
BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase);
BOOL ValidateRect(HWND window, const RECT* rect);
BOOL GetUpdateRect(HWND window, LPRECT rect, BOOL erase);
BOOL UpdateWindow(HWND window);
BOOL RedrawWindow(HWND window, const RECT* rect, HANDLE region, UINT flags);
// Must be paired with EndPaint. It also validates the update area, and a WM_PAINT handler that
// leaves the area invalid gets the same message again and again.
HDC BeginPaint(HWND window, LPPAINTSTRUCT paint);
BOOL EndPaint(HWND window, const PAINTSTRUCT* paint);

// ---- messages -----------------------------------------------------------------------
LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Sending runs the window procedure and returns its answer before continuing; posting only queues
// the message and reports whether that worked. Pointers to local variables are therefore fine to
// send but dangle when posted.
LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
BOOL PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int exitCode);
// Posted messages in order, then WM_PAINT for windows with something to
// paint; FALSE when nothing waits (GetMessage then answers -1 with 1444 off
// the UI thread, FALSE for WM_QUIT, and returns with FALSE when the queue is
// empty instead of waiting: nothing else could fill it).
BOOL PeekMessageA(LPMSG msg, HWND window, UINT first, UINT last, UINT remove);
BOOL PeekMessageW(LPMSG msg, HWND window, UINT first, UINT last, UINT remove);
// Loop on a result greater than 0. The -1 error answer counts as true in a plain while condition,
// which would then dispatch a message that was never filled in.
BOOL GetMessageA(LPMSG msg, HWND window, UINT first, UINT last);
BOOL GetMessageW(LPMSG msg, HWND window, UINT first, UINT last);
// Call before DispatchMessage: it queues WM_CHAR from key messages, and without it typed text does
// not reach edit controls.
BOOL TranslateMessage(const MSG* msg);
LRESULT DispatchMessageA(const MSG* msg);
LRESULT DispatchMessageW(const MSG* msg);
// Gives a modeless dialog its Tab, Enter and Escape handling. A nonzero result means the message
// was already processed and must not be translated or dispatched again.
BOOL IsDialogMessageA(HWND dialog, LPMSG msg);
BOOL IsDialogMessageW(HWND dialog, LPMSG msg);
// The top bit means the key is down, which makes the SHORT negative; the lowest bit is the toggle
// state. Test result < 0 rather than nonzero.
SHORT GetKeyState(int key);
SHORT GetAsyncKeyState(int key);
UINT MapVirtualKeyA(UINT code, UINT mapType);
UINT MapVirtualKeyW(UINT code, UINT mapType);

// ---- classes --------------------------------------------------------------------------
ATOM RegisterClassA(const WNDCLASSA* cls);
ATOM RegisterClassW(const WNDCLASSW* cls);
ATOM RegisterClassExA(const WNDCLASSEXA* cls);
ATOM RegisterClassExW(const WNDCLASSEXW* cls);
BOOL GetClassInfoA(HINSTANCE instance, LPCSTR name, LPWNDCLASSA cls);
BOOL GetClassInfoW(HINSTANCE instance, LPCWSTR name, LPWNDCLASSW cls);
BOOL GetClassInfoExA(HINSTANCE instance, LPCSTR name, LPWNDCLASSEXA cls);
BOOL GetClassInfoExW(HINSTANCE instance, LPCWSTR name, LPWNDCLASSEXW cls);
// The name comes first here, while GetClassInfo takes the instance first.
BOOL UnregisterClassA(LPCSTR name, HINSTANCE instance);
BOOL UnregisterClassW(LPCWSTR name, HINSTANCE instance);
LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT DefWindowProcW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// ---- dialogs --------------------------------------------------------------------------
// Templates come from LockResource of an RT_DIALOG (checked against the
// resource's size) or from memory. Every creation message arrives inside the
// call: WM_SETFONT, each item's WM_CREATE and WM_SETFONT, WM_INITDIALOG. A
// modal run returns -1 when the template is malformed (last error 1812) or
// the window cannot be created.
INT_PTR DialogBoxIndirectParamA(HINSTANCE instance, LPCDLGTEMPLATEA tmpl, HWND parent, DLGPROC proc, LPARAM param);
INT_PTR DialogBoxIndirectParamW(HINSTANCE instance, LPCDLGTEMPLATEW tmpl, HWND parent, DLGPROC proc, LPARAM param);
// The modeless form returns the dialog's window at once and needs the caller's message loop; close
// it with DestroyWindow. The DialogBox forms return the value passed to EndDialog instead.
HWND CreateDialogIndirectParamA(HINSTANCE instance, LPCDLGTEMPLATEA tmpl, HWND parent, DLGPROC proc, LPARAM param);
HWND CreateDialogIndirectParamW(HINSTANCE instance, LPCDLGTEMPLATEW tmpl, HWND parent, DLGPROC proc, LPARAM param);
INT_PTR DialogBoxParamA(HINSTANCE instance, LPCSTR name, HWND parent, DLGPROC proc, LPARAM param);
INT_PTR DialogBoxParamW(HINSTANCE instance, LPCWSTR name, HWND parent, DLGPROC proc, LPARAM param);
HWND CreateDialogParamA(HINSTANCE instance, LPCSTR name, HWND parent, DLGPROC proc, LPARAM param);
HWND CreateDialogParamW(HINSTANCE instance, LPCWSTR name, HWND parent, DLGPROC proc, LPARAM param);
// Meant for the window procedure of a custom dialog class. A DLGPROC must not call it, because it
// calls the dialog procedure itself and would recurse.
LRESULT DefDlgProcA(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT DefDlgProcW(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
BOOL EndDialog(HWND dialog, INT_PTR result);
HWND GetDlgItem(HWND dialog, int id);
int GetDlgCtrlID(HWND window);
LRESULT SendDlgItemMessageA(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT SendDlgItemMessageW(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam);
BOOL SetDlgItemTextA(HWND dialog, int id, LPCSTR text);
BOOL SetDlgItemTextW(HWND dialog, int id, LPCWSTR text);
UINT GetDlgItemTextA(HWND dialog, int id, LPSTR buffer, int size);
UINT GetDlgItemTextW(HWND dialog, int id, LPWSTR buffer, int size);
BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned);
// Returns 0 both for the text 0 and for text that is no number; the translated flag tells them
// apart. For signed input, cast the result to int.
UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL isSigned);
BOOL CheckDlgButton(HWND dialog, int id, UINT check);
UINT IsDlgButtonChecked(HWND dialog, int id);
// Checks one button and clears the others with ids from first to last, so the ids of a radio group
// must form an unbroken range.
BOOL CheckRadioButton(HWND dialog, int first, int last, int check);
HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous);
HWND GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous);
// Converts dialog units to pixels in place. With a 6 x 13 cell, x = 40 becomes 40 * 6 / 4 = 60 and
// y = 16 becomes 16 * 13 / 8 = 26.
BOOL MapDialogRect(HWND dialog, LPRECT rect);
LONG GetDialogBaseUnits(void);

// ---- drawing, metrics, monitors, colours ----------------------------------------------
// Fake metrics, fixed and documented: one 1024 x 768 monitor at (0, 0) with a
// 1024 x 740 work area (winsi::ui::setMonitors replaces the list); top-level
// windows with a caption or frame have a 3-pixel border and an 18-pixel
// caption, children none; dialog units are x * cell width / 4 and y * cell
// height / 8 with the cell of the dialog font (wingdi.h: 8 pt is 6 x 13).
// System colours are a fixed table (COLOR_BTNFACE 0x00F0F0F0).
HDC GetDC(HWND window);
// Returns what GetDC handed out, for the same window. A context from BeginPaint goes back through
// EndPaint instead.
int ReleaseDC(HWND window, HDC dc);
int DrawTextA(HDC dc, LPCSTR text, int count, LPRECT rect, UINT format);
int DrawTextW(HDC dc, LPCWSTR text, int count, LPRECT rect, UINT format);
BOOL DrawFrameControl(HDC dc, LPRECT rect, UINT type, UINT state);
BOOL DrawFocusRect(HDC dc, const RECT* rect);
int FillRect(HDC dc, const RECT* rect, HBRUSH brush);
int GetSystemMetrics(int index);
DWORD GetSysColor(int index);
HBRUSH GetSysColorBrush(int index);
BOOL EnumDisplayMonitors(HDC dc, LPCRECT clip, MONITORENUMPROC proc, LPARAM data);
BOOL GetMonitorInfoA(HMONITOR monitor, LPMONITORINFO info);
BOOL GetMonitorInfoW(HMONITOR monitor, LPMONITORINFO info);
HMONITOR MonitorFromWindow(HWND window, DWORD flags);
HMONITOR MonitorFromPoint(POINT point, DWORD flags);
BOOL SetRect(LPRECT rect, int left, int top, int right, int bottom);
BOOL SetRectEmpty(LPRECT rect);
BOOL CopyRect(LPRECT to, const RECT* from);
BOOL IsRectEmpty(const RECT* rect);
BOOL EqualRect(const RECT* a, const RECT* b);
BOOL OffsetRect(LPRECT rect, int dx, int dy);
BOOL InflateRect(LPRECT rect, int dx, int dy);
// The right and bottom edges lie outside: in a rectangle from 0 to 10, a point at x = 9 is inside
// and one at x = 10 is not. Adjacent rectangles thus never both claim a point.
BOOL PtInRect(const RECT* rect, POINT point);
BOOL UnionRect(LPRECT out, const RECT* a, const RECT* b); // empty rectangles are ignored
// Returns FALSE and an empty rectangle when the two do not overlap; sharing only an edge counts as
// no overlap.
BOOL IntersectRect(LPRECT out, const RECT* a, const RECT* b);

// IMAGE_BITMAP from a module's RT_BITMAP resource (a packed DIB, checked
// against the resource's size: 1812 when it does not fit). The handle is an
// HBITMAP: cast it as Windows code does. LR_LOADFROMFILE and the other image
// types fail with 87; other LR_ flags are ignored.
HANDLE LoadImageA(HINSTANCE instance, LPCSTR name, UINT type, int cx, int cy, UINT flags);
HANDLE LoadImageW(HINSTANCE instance, LPCWSTR name, UINT type, int cx, int cy, UINT flags);

#ifdef __cplusplus
}
#endif

// These macros replace the bare word wherever it appears after this header, including a class's
// own method named GetMessage or DrawText. Code that declares such a method and code that calls it
// must both see the header, or the names will differ.
#define MessageBox MessageBoxA
#define CreateWindowEx CreateWindowExA
// No function of this name exists; the macro supplies an extended style of 0 to CreateWindowExA.
// It therefore needs all eleven arguments and has no address to take.
#define CreateWindowA(cls, text, style, x, y, w, h, parent, menu, inst, param) \
    CreateWindowExA(0, cls, text, style, x, y, w, h, parent, menu, inst, param)
#define CreateWindowW(cls, text, style, x, y, w, h, parent, menu, inst, param) \
    CreateWindowExW(0, cls, text, style, x, y, w, h, parent, menu, inst, param)
// Expands twice, first to CreateWindowA and then, once the argument list follows, to
// CreateWindowExA.
#define CreateWindow CreateWindowA
#define GetClassName GetClassNameA
#define SetWindowText SetWindowTextA
#define GetWindowText GetWindowTextA
#define GetWindowTextLength GetWindowTextLengthA
#define GetWindowLongPtr GetWindowLongPtrA
#define SetWindowLongPtr SetWindowLongPtrA
#define GetWindowLong GetWindowLongA
#define SetWindowLong SetWindowLongA
#define SendMessage SendMessageA
#define PostMessage PostMessageA
#define PeekMessage PeekMessageA
#define GetMessage GetMessageA
#define DispatchMessage DispatchMessageA
#define IsDialogMessage IsDialogMessageA
#define MapVirtualKey MapVirtualKeyA
#define RegisterClass RegisterClassA
#define RegisterClassEx RegisterClassExA
#define GetClassInfo GetClassInfoA
#define GetClassInfoEx GetClassInfoExA
#define UnregisterClass UnregisterClassA
#define DefWindowProc DefWindowProcA
#define DialogBoxIndirectParam DialogBoxIndirectParamA
#define CreateDialogIndirectParam CreateDialogIndirectParamA
#define DialogBoxParam DialogBoxParamA
#define CreateDialogParam CreateDialogParamA
#define DefDlgProc DefDlgProcA
#define SendDlgItemMessage SendDlgItemMessageA
#define SetDlgItemText SetDlgItemTextA
#define GetDlgItemText GetDlgItemTextA
#define DrawText DrawTextA
#define GetMonitorInfo GetMonitorInfoA
#define LoadImage LoadImageA

#endif // RC_INVOKED
