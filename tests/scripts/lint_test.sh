#!/usr/bin/env bash
# Runs the lint on small trees: clean system code passes, each planted direct
# call fails, and platform/ may call the C library; libraries and folders
# that need each other fail, and so does a library that includes a header of
# one it does not link.
set -u
lint="$1"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# Judges the lint's answer on the tree just written: a tree that should pass
# answers 0, one that should fail answers 1 and its report holds the text.
verdict() { # verdict <pass|fail> <name> <text>
  local want=$1 name=$2 text=$3
  "$lint" "$work/tree" > "$work/out" 2>&1
  local rc=$?
  if { [ "$want" = pass ] && [ $rc -ne 0 ]; } || { [ "$want" = fail ] && [ $rc -ne 1 ]; }; then
    echo "FAILED: $name: expected $want, lint answered $rc:"; cat "$work/out"; failures=$((failures + 1))
  elif [ "$want" = fail ] && ! grep -qF -- "$text" "$work/out"; then
    echo "FAILED: $name: the report does not say '$text':"; cat "$work/out"; failures=$((failures + 1))
  fi
}

expect() { # expect <pass|fail> <name> <file> <content>
  local want=$1 name=$2 file=$3 content=$4
  rm -rf "$work/tree"
  mkdir -p "$work/tree/$(dirname "$file")"
  printf '%s\n' "$content" > "$work/tree/$file"
  verdict "$want" "$name" "$file"
}

expect pass "Windows forms"  quillon/a.cpp 'FILE* f = _wfsopen(L"C:\\x", L"r", _SH_DENYNO); __time64_t t = _time64(NULL);'
expect pass "members"        tessel/b.cpp  'void f(S& s) { s.open(); s.time(); p->remove(); std::remove(v.begin(), v.end(), 0); }'
expect pass "lexical path"   ferrow/c.cpp  'std::filesystem::path p("a");'
expect pass "accepted line"  znt/d.cpp     'int x = time(nullptr); // lint-ok: not the clock, a test of the lint'
expect pass "platform code"  platform/win/src/e.cpp 'FILE* f = fopen("/x", "r"); time_t t = time(NULL); system("x");'
expect fail "fopen"          quillon/1Base/x.cpp 'FILE* f = fopen("a.txt", "r");'
expect fail "std::fopen"     pellkit/x.cpp 'FILE* f = std::fopen("a.txt", "r");'
expect fail "time"           tessel/lib/x.cpp 'time_t now = time(NULL);'
expect fail "localtime"      znt/x.h 'struct tm* t = localtime(&now);'
expect fail "system"         ferrow/x.cpp 'int rc = system("cmd /c x");'
expect fail "ifstream"       relauncher/x.cpp 'std::ifstream in(path);'
expect fail "filesystem op"  quillon/y.cpp 'bool e = std::filesystem::exists(p);'
expect fail "chrono clock"   quillon/z.cpp 'auto t = std::chrono::system_clock::now();'
expect fail "clock alias"    quillon/z2.cpp 'using Clock = std::chrono::steady_clock;'
expect fail "namespace alias" tessel/y.cpp 'namespace fs = std::filesystem;'
expect fail "using-directive" tessel/y2.cpp 'using namespace std::filesystem;'
expect fail "test interface" quillon/w.cpp '#include <winsi/standin.h>'
expect pass "member shutdown" platform/host/h.cpp 'void Host::shutdown() {} void f(Host& h) { h.shutdown(); } record("shutdown", "init");'
expect fail "reboot call"    platform/win/src/r.cpp 'int r = reboot(RB_AUTOBOOT);'
expect fail "reboot header"  platform/win/src/r2.cpp '#include <sys/reboot.h>'
expect fail "systemctl"      platform/win/src/r3.cpp 'const char* argv[] = {"/usr/bin/systemctl", "reboot", 0};'
expect fail "logind"         platform/host/r4.cpp 'auto m = "org.freedesktop.login1.Manager";'
expect fail "shutdown program" platform/win/src/r5.cpp 'spawn("/sbin/shutdown", "-r"); // planted'
expect fail "bare program"   platform/win/src/r6.cpp 'const char* prog = "poweroff";'

# The library graph: two libraries that link each other fail, a chain passes.
knot() { # knot <pass|fail> <name> <links of a> <links of b> [links of c]
  local want=$1 name=$2
  rm -rf "$work/tree"; mkdir -p "$work/tree/quillon"
  printf '%s\n' 'cmake_minimum_required(VERSION 3.25)' 'project(Knot LANGUAGES NONE)' \
    'add_library(lintKnotA INTERFACE)' 'add_library(lintKnotB INTERFACE)' 'add_library(lintKnotC INTERFACE)' \
    "target_link_libraries(lintKnotA INTERFACE $3)" "target_link_libraries(lintKnotB INTERFACE $4)" \
    ${5:+"target_link_libraries(lintKnotC INTERFACE $5)"} > "$work/tree/CMakeLists.txt"
  printf '%s\n' 'int f();' > "$work/tree/quillon/a.h"
  verdict "$want" "$name" "lintKnotA lintKnotB"
}
knot pass "library chain"  lintKnotB lintKnotC
knot fail "library pair"   lintKnotB lintKnotA
knot fail "library ring"   lintKnotB lintKnotC lintKnotA

# Folders: one whose build file adds a library needs the folders of what its
# libraries link and of the headers its files include. Two folders that need
# each other fail, and so does a library that includes a header of a library
# it does not link; a line of folders passes.
folders() { # folders <pass|fail> <name> <text the report holds> <links of a> <links of b> <include of b.cpp>
  local want=$1 name=$2 text=$3
  rm -rf "$work/tree"; mkdir -p "$work/tree/quillon/a" "$work/tree/quillon/b"
  printf '%s\n' 'cmake_minimum_required(VERSION 3.25)' 'project(Folders LANGUAGES CXX)' \
    'add_subdirectory(quillon/a)' 'add_subdirectory(quillon/b)' > "$work/tree/CMakeLists.txt"
  printf '%s\n' 'add_library(lintA STATIC a.cpp)' 'target_include_directories(lintA PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})' \
    ${4:+"target_link_libraries(lintA PUBLIC $4)"} > "$work/tree/quillon/a/CMakeLists.txt"
  printf '%s\n' 'add_library(lintB STATIC b.cpp)' 'target_include_directories(lintB PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})' \
    'target_include_directories(lintB PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/../a)' \
    ${5:+"target_link_libraries(lintB PUBLIC $5)"} > "$work/tree/quillon/b/CMakeLists.txt"
  printf '%s\n' 'int a();' > "$work/tree/quillon/a/a.h"
  printf '%s\n' '#include "a.h"' 'int a() { return 1; }' > "$work/tree/quillon/a/a.cpp"
  printf '%s\n' 'int b();' > "$work/tree/quillon/b/b.h"
  printf '%s\n' '#include "b.h"' "$6" 'int b() { return 2; }' > "$work/tree/quillon/b/b.cpp"
  verdict "$want" "$name" "$text"
}
folders pass "folders in a line"      ''                                '' lintA '#include "a.h"'
folders pass "no include between"     ''                                lintB '' ''
folders fail "folders in a circle"    'folders that need each other: quillon/a quillon/b' lintB '' '#include "a.h"'
folders fail "header of an unlinked library" 'lintB needs lintA without linking it: quillon/b/b.cpp includes quillon/a/a.h' '' '' '#include "a.h"'

[ $failures -eq 0 ] && echo "lint test: ok"
exit $failures
