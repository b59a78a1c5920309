# Install rules of the engine, for `cmake --install <build> --prefix <dir>`:
#   include/dravnix/   the public headers, side by side
#   lib/               libdravnix.a for the build's machine type
#   bin/zlib1.dll      the zlib the engine loads at run time
#   lib/cmake/Dravnix/ DravnixConfig.cmake, its version file and the targets
# A build of the other machine type installs into a prefix of its own.
include(CMakePackageConfigHelpers)

# The public headers are those at the top of engine/core, engine/scene and
# engine/plugins, and in engine/plugins/sprites/ and engine/loop/ (the
# frame loop a program can hand its frames to). The model work's insides
# (engine/scene/model/: file readers, posing, drawing) lie in a folder of
# their own that is never globbed here, so never installed, nor part of the
# API reference (docs/Doxyfile does not read it). A few insides still sit
# among the public headers, included by the engine's sources only: the LZ
# codec, the splash screen and its generated image, the quad and sprite
# managers' shared table and their queue and device states, and the
# start-up timeline, and the sound manager's file readers and decoders; the
# reference leaves out the same set (docs/Doxyfile, EXCLUDE).
set(DV_PRIVATE_HEADERS
  dvLzCodec.h dvSplash.h dvSplashImage.h dvQuadSpriteTable.h dvStartupTimeline.h
  dvCSpriteQueue.h dvCSpriteStates.h
  dvWaveReader.h dvVorbisDecoder.h dvSoundMusicSource.h)
file(GLOB DV_PUBLIC_HEADERS
  ${PROJECT_SOURCE_DIR}/engine/core/*.h
  ${PROJECT_SOURCE_DIR}/engine/scene/*.h
  ${PROJECT_SOURCE_DIR}/engine/scene/world/*.h
  ${PROJECT_SOURCE_DIR}/engine/scene/lights/*.h
  ${PROJECT_SOURCE_DIR}/engine/scene/cameras/*.h
  ${PROJECT_SOURCE_DIR}/engine/plugins/*.h
  ${PROJECT_SOURCE_DIR}/engine/plugins/sound/*.h
  ${PROJECT_SOURCE_DIR}/engine/plugins/sprites/*.h
  ${PROJECT_SOURCE_DIR}/engine/loop/*.h)
foreach(header ${DV_PUBLIC_HEADERS})
  get_filename_component(name ${header} NAME)
  if(name IN_LIST DV_PRIVATE_HEADERS)
    list(REMOVE_ITEM DV_PUBLIC_HEADERS ${header})
  endif()
endforeach()

set(DV_PACKAGE_DIR lib/cmake/Dravnix)
install(FILES ${DV_PUBLIC_HEADERS} DESTINATION include/dravnix)
install(TARGETS dravnix EXPORT DravnixTargets ARCHIVE DESTINATION lib)
if(EXISTS ${DV_ZLIB_DLL})
  install(FILES ${DV_ZLIB_DLL} DESTINATION bin)
endif()
install(EXPORT DravnixTargets NAMESPACE Dravnix:: DESTINATION ${DV_PACKAGE_DIR})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/DravnixConfig.cmake.in
  ${PROJECT_BINARY_DIR}/DravnixConfig.cmake INSTALL_DESTINATION ${DV_PACKAGE_DIR})
# Also refuses the package to a consumer whose pointer size differs.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/DravnixConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES
  ${PROJECT_BINARY_DIR}/DravnixConfig.cmake
  ${PROJECT_BINARY_DIR}/DravnixConfigVersion.cmake
  ${PROJECT_SOURCE_DIR}/cmake/DravnixZlib.cmake
  DESTINATION ${DV_PACKAGE_DIR})
