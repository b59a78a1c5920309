# Turns shader source files into C string literals at build time:
#   cmake -DOUT=<header> -DSOURCES=<file;file;...> -P DravnixShaderText.cmake
# writes, for each file NAME.vsh or NAME.psh, a macro DV_SHADER_NAME holding
# its lines, each ended by "\n", without its "//" comment lines and blank
# lines (the assembler is handed exactly the instructions).
set(text "// Made by cmake/DravnixShaderText.cmake from the shader files; do not edit.\n#pragma once\n")
foreach(source ${SOURCES})
  get_filename_component(name ${source} NAME_WE)
  file(READ ${source} content)
  string(REPLACE "\r" "" content "${content}")
  string(REPLACE "\\" "\\\\" content "${content}")
  string(REPLACE "\"" "\\\"" content "${content}")
  # Semicolons and brackets would split or bind CMake's list elements: they
  # travel as placeholders while the text is cut into lines.
  string(REPLACE ";" "@DV_SEMICOLON@" content "${content}")
  string(REPLACE "[" "@DV_OPEN@" content "${content}")
  string(REPLACE "]" "@DV_CLOSE@" content "${content}")
  string(REPLACE "\n" ";" lines "${content}")
  string(APPEND text "#define DV_SHADER_${name}")
  foreach(line IN LISTS lines)
    string(STRIP "${line}" stripped)
    if(stripped STREQUAL "" OR stripped MATCHES "^//")
      continue()
    endif()
    string(REPLACE "@DV_SEMICOLON@" ";" stripped "${stripped}")
    string(REPLACE "@DV_OPEN@" "[" stripped "${stripped}")
    string(REPLACE "@DV_CLOSE@" "]" stripped "${stripped}")
    string(APPEND text " \\\n  \"${stripped}\\n\"")
  endforeach()
  string(APPEND text "\n")
endforeach()
file(WRITE ${OUT}.tmp "${text}")
execute_process(COMMAND ${CMAKE_COMMAND} -E copy_if_different ${OUT}.tmp ${OUT})
file(REMOVE ${OUT}.tmp)
