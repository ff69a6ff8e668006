# Build helpers shared by every component.

find_program(SYS_WINDRES NAMES x86_64-w64-mingw32-windres REQUIRED)
find_program(SYS_OBJCOPY NAMES objcopy REQUIRED)

# sys_add_library(name [STATIC|SHARED] SOURCES ... [LIBS ...] [INCLUDES ...])
function(sys_add_library name)
  cmake_parse_arguments(L "STATIC;SHARED" "" "SOURCES;LIBS;INCLUDES" ${ARGN})
  set(kind STATIC)
  if(L_SHARED)
    set(kind SHARED)
  endif()
  add_library(${name} ${kind} ${L_SOURCES})
  if(L_INCLUDES)
    target_include_directories(${name} PUBLIC ${L_INCLUDES})
  else()
    target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  if(L_LIBS)
    target_link_libraries(${name} PUBLIC ${L_LIBS})
  endif()
endfunction()

# sys_add_resources(target script.rc [DEPENDS ...])
# Compiles the script with windres into a .res and adds it, byte for byte,
# as the non-allocated ELF section ".winres" of the linked target.
function(sys_add_resources target rc)
  cmake_parse_arguments(R "" "" "DEPENDS;INCLUDES" ${ARGN})
  get_filename_component(rc_abs ${rc} ABSOLUTE)
  set(res ${CMAKE_CURRENT_BINARY_DIR}/${target}.res)
  set(incs -I ${CMAKE_SOURCE_DIR}/platform/win/include -I ${CMAKE_CURRENT_SOURCE_DIR})
  foreach(i IN LISTS R_INCLUDES)
    list(APPEND incs -I ${i})
  endforeach()
  # The preprocessor writes a depfile, so that editing a header the script
  # includes (resource ids, style constants) recompiles it.
  add_custom_command(OUTPUT ${res}
    COMMAND ${SYS_WINDRES} --preprocessor=cpp --preprocessor-arg=-P --preprocessor-arg=-DRC_INVOKED
            --preprocessor-arg=-MD --preprocessor-arg=-MF --preprocessor-arg=${res}.d
            --preprocessor-arg=-MT --preprocessor-arg=${res}
            -c 65001 ${incs} -O res -i ${rc_abs} -o ${res}
    DEPENDS ${rc_abs} ${R_DEPENDS}
    DEPFILE ${res}.d
    COMMENT "windres ${rc}" VERBATIM)
  add_custom_target(${target}_res DEPENDS ${res})
  add_dependencies(${target} ${target}_res)
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${res})
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${SYS_OBJCOPY} --add-section .winres=${res} --set-section-flags .winres=noload,readonly $<TARGET_FILE:${target}>
    VERBATIM)
endfunction()

# sys_add_plugin(Name SOURCES ... [LIBS ...] [RC script.rc])
# A plug-in module "Name.api": hidden symbols, only PlugInMain exported.
function(sys_add_plugin name)
  cmake_parse_arguments(P "" "RC;OUTPUT_DIRECTORY" "SOURCES;LIBS" ${ARGN})
  add_library(${name} MODULE ${P_SOURCES})
  set(outdir ${SYS_PLUGIN_DIR})
  if(P_OUTPUT_DIRECTORY)
    set(outdir ${P_OUTPUT_DIRECTORY})
  endif()
  set_target_properties(${name} PROPERTIES
    PREFIX "" SUFFIX ".api" OUTPUT_NAME ${name}
    LIBRARY_OUTPUT_DIRECTORY ${outdir}
    C_VISIBILITY_PRESET hidden CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  # In the fuzz build clang leaves the sanitizers' runtime to the program,
  # so a module has undefined references to it there.
  target_link_options(${name} PRIVATE
    -Wl,--version-script=${CMAKE_SOURCE_DIR}/cmake/plugin.map $<$<NOT:$<BOOL:${SYS_FUZZ}>>:-Wl,-z,defs>)
  set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS ${CMAKE_SOURCE_DIR}/cmake/plugin.map)
  if(P_LIBS)
    target_link_libraries(${name} PRIVATE ${P_LIBS})
  endif()
  if(P_RC)
    sys_add_resources(${name} ${P_RC})
  endif()
endfunction()

# sys_add_language_library(Module_xx RC script.rc [OUTPUT_DIRECTORY dir])
# A resource-only module "<Module>_<lang>.dll" with no code of its own.
function(sys_add_language_library name)
  cmake_parse_arguments(P "" "RC;OUTPUT_DIRECTORY" "" ${ARGN})
  set(outdir ${SYS_PLUGIN_DIR})
  if(P_OUTPUT_DIRECTORY)
    set(outdir ${P_OUTPUT_DIRECTORY})
  endif()
  add_library(${name} MODULE ${CMAKE_SOURCE_DIR}/cmake/empty.c)
  set_target_properties(${name} PROPERTIES PREFIX "" SUFFIX ".dll" OUTPUT_NAME ${name}
    LIBRARY_OUTPUT_DIRECTORY ${outdir})
  sys_add_resources(${name} ${P_RC})
endfunction()

# sys_add_test(name SOURCES ... LIBS ... LABELS ...)
# One GoogleTest executable; every case becomes a CTest test with the labels.
# The test main gives each executable its own sandbox (home, temp, system drive).
function(sys_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  if(NOT T_LABELS)
    message(FATAL_ERROR "sys_add_test(${name}): every test needs a LABELS entry")
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} testsupport GTest::gmock GTest::gtest)
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 300)
  # The discovery script flattens its PROPERTIES into one list, so a value that
  # is itself a list (several labels, two environment entries) would be split
  # into wrong name/value pairs. List values are set after discovery instead,
  # by a script that ctest includes after the discovered tests.
  set(env "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0;UBSAN_OPTIONS=print_stacktrace=1")
  set(script "${CMAKE_CURRENT_BINARY_DIR}/${name}_properties.cmake")
  file(WRITE "${script}"
    "foreach(_t IN LISTS ${name}_TESTS)\n"
    "  set_tests_properties(\"\${_t}\" PROPERTIES LABELS [==[${T_LABELS}]==] ENVIRONMENT [==[${env}]==])\n"
    "endforeach()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${script}")
endfunction()

# sys_add_bench(name SOURCES ... LIBS ...)
# One Google Benchmark executable (SYS_BUILD_BENCH, Release only); its main
# sets up the sandbox and the stand-in as the tests do. Not run by CTest.
function(sys_add_bench name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchsupport)
  sys_add_to_group(benchmarks ${name})
endfunction()

# sys_add_to_group(group target...): the target "group" builds them all.
function(sys_add_to_group group)
  if(NOT TARGET ${group})
    add_custom_target(${group})
  endif()
  add_dependencies(${group} ${ARGN})
endfunction()

# znt_library_options(target): the compile rules of the ZNT class library.
# Format forms are checked (a ready text passed as a format fails to build),
# and because Ferrow and Pellkit each link their own copy and are loaded
# RTLD_LOCAL, no symbol may be hidden-shared between them (no gnu_unique).
# The maker's notice line (About text) and web address (About text, log headers).
set(ZNT_MAKER_NOTICE "(c) veltra software" CACHE STRING "Notice line of the ZNT About text")
set(ZNT_MAKER_WEB_ADDRESS "https://www.veltra-software.com" CACHE STRING "Web address in the ZNT log headers")
function(znt_library_options target)
  # clang never makes gnu_unique symbols and has no flag for them.
  target_compile_options(${target} PUBLIC -Wformat=2 -Wformat-nonliteral -Werror=format-security
                         $<$<CXX_COMPILER_ID:GNU>:-fno-gnu-unique>)
  set_target_properties(${target} PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
endfunction()
