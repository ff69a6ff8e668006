#pragma once
// The stand-in's umbrella header: what system code includes to reach the
// Windows API. Each area of the stand-in has its own header; a new area adds
// one include line here. Every C/C++ declaration in those headers sits inside
// #ifndef RC_INVOKED, so resource scripts can include this file for the
// constants alone.
#include "windef.h"
#include "winerror.h"
#include "winbase.h"
#include "winnls.h"
#include "fileapi.h"
#include "libloaderapi.h"
#include "winver.h"
#include "wingdi.h"
#include "winuser.h"
#include "commdlg.h"
#include "share.h"
#include "handleapi.h"
#include "winreg.h"
#include "processthreadsapi.h"
