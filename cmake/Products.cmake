# What the project delivers: the host program, its two shared libraries and
# the plug-in folder with the modules, their language libraries and their
# dictionaries. The target "products" builds them (scripts/demo, soak, bench);
# `cmake --install` writes them as a relocatable tree:
#
#   bin/hoststand                      finds lib/ and bin/plug_ins/ from where it lies
#   lib/libwinstandin.so, libhostabi.so
#   bin/plug_ins/Ferrow.api  Quillon.api  Tessel.api  Tessel.xml  Pellkit.api
#   bin/plug_ins/Ferrow/Ferrow_xx.dll  bin/plug_ins/Quillon/Quillon.xml
#   bin/plug_ins/Ferrow Pellkit/Pellkit_xx.dll
#
# Ferrow and Pellkit keep their preferences, logs and working folders beside
# their modules, so each host needs a writable copy of bin/plug_ins of its
# own. The Relauncher is no file of its own here: Ferrow carries its image
# and the restart service writes it where it is needed.
set(_modules Ferrow Quillon Tessel Pellkit)
set(_languages)
foreach(lang en de fr sp)
  list(APPEND _languages Ferrow_${lang} Pellkit_${lang})
endforeach()
sys_add_to_group(products hoststand ${_modules} ${_languages})

set(_plugins bin/plug_ins)
set_target_properties(hoststand PROPERTIES INSTALL_RPATH "$ORIGIN/../lib")
set_target_properties(winstandin hostabi PROPERTIES INSTALL_RPATH "$ORIGIN")
set_target_properties(${_modules} PROPERTIES INSTALL_RPATH "$ORIGIN/../../lib")
install(TARGETS hoststand RUNTIME DESTINATION bin)
install(TARGETS winstandin hostabi LIBRARY DESTINATION lib)
install(TARGETS ${_modules} LIBRARY DESTINATION ${_plugins})
foreach(lang en de fr sp)
  install(TARGETS Ferrow_${lang} LIBRARY DESTINATION ${_plugins}/Ferrow)
  install(TARGETS Pellkit_${lang} LIBRARY DESTINATION "${_plugins}/Ferrow Pellkit")
endforeach()
install(FILES ${CMAKE_SOURCE_DIR}/resources/Quillon/Quillon.xml DESTINATION ${_plugins}/Quillon)
install(FILES ${CMAKE_SOURCE_DIR}/resources/Tessel/Tessel.xml DESTINATION ${_plugins})

# The version the plug-ins report comes from their version resources; the
# project's version is the same, or the build stops here.
foreach(rc Ferrow Quillon Pellkit)
  file(STRINGS ${CMAKE_SOURCE_DIR}/resources/${rc}/${rc}.rc _line REGEX "VALUE \"ProductVersion\"")
  if(NOT _line MATCHES "\"ProductVersion\", \"${PROJECT_VERSION}\"")
    message(FATAL_ERROR "resources/${rc}/${rc}.rc gives the product version as ${_line}, "
                        "the project() version is ${PROJECT_VERSION}: change both together")
  endif()
endforeach()
