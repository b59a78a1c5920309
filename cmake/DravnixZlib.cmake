# dravnix_copy_zlib(<target>): copies zlib1.dll beside the program <target>
# after every build of it. The engine loads the DLL from the program's folder
# at start-up to inflate deflated members of zip archives; without it only
# stored members can be read. Shared by the engine's own build and by the
# installed CMake package, which both set the DLL's place as the property
# DRAVNIX_ZLIB_DLL of Dravnix::dravnix.
function(dravnix_copy_zlib target)
  get_target_property(dll Dravnix::dravnix DRAVNIX_ZLIB_DLL)
  if(NOT dll OR NOT EXISTS "${dll}")
    message(WARNING "dravnix_copy_zlib(${target}): zlib1.dll not found (${dll}); "
                    "the program will read stored archive members only")
    return()
  endif()
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy_if_different "${dll}" "$<TARGET_FILE_DIR:${target}>/zlib1.dll"
    VERBATIM)
endfunction()
