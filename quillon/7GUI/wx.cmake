# wxWidgets 3.2 (GTK 3) from the system, always its shared libraries, so that
# every module of the process shares one application object and class table.
find_package(wxWidgets 3.2 REQUIRED COMPONENTS core base)

# qln_use_wx(target): the toolkit's headers, definitions and libraries.
function(qln_use_wx target)
  target_include_directories(${target} SYSTEM PUBLIC ${wxWidgets_INCLUDE_DIRS})
  target_compile_definitions(${target} PUBLIC ${wxWidgets_DEFINITIONS})
  target_compile_options(${target} PUBLIC ${wxWidgets_CXX_FLAGS})
  target_link_libraries(${target} PUBLIC ${wxWidgets_LIBRARIES})
endfunction()
