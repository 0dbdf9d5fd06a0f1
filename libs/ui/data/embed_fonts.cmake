# Writes a C++ source holding the interface fonts as raw-deflate byte arrays. The faces come from the
# distribution's font packages (see scripts/setup.sh) and are read when the build is configured.
set(KV_UI_FONT_FILES
  "inter_regular=/usr/share/fonts/opentype/inter/Inter-Regular.otf"
  "inter_medium=/usr/share/fonts/opentype/inter/Inter-Medium.otf"
  "inter_semibold=/usr/share/fonts/opentype/inter/Inter-SemiBold.otf"
  "hack=/usr/share/fonts/truetype/hack/Hack-Regular.ttf"
  "dejavu_sans=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf")

function(kv_ui_embed_fonts out)
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  set(body "// Generated from the system's font packages when the build is configured; do not edit.\n#include <cstdint>\n#include <span>\n\nnamespace ui::ui_fonts::embedded {\n\nnamespace {\n")
  set(accessors "")
  foreach(entry IN LISTS KV_UI_FONT_FILES)
    string(REPLACE "=" ";" pair "${entry}")
    list(GET pair 0 stem)
    list(GET pair 1 file)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${file}")
    set(packed "${CMAKE_CURRENT_BINARY_DIR}/fonts/${stem}.deflate")
    file(MAKE_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}/fonts")
    if(NOT EXISTS "${file}")
      message(FATAL_ERROR "interface font ${file} is missing; run scripts/setup.sh")
    endif()
    execute_process(COMMAND "${Python3_EXECUTABLE}" -c
      "import sys,zlib; c=zlib.compressobj(9,zlib.DEFLATED,-15); d=open(sys.argv[1],'rb').read(); open(sys.argv[2],'wb').write(c.compress(d)+c.flush())"
      "${file}" "${packed}" RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "could not pack ${file}")
    endif()
    file(READ "${packed}" hex HEX)
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
    string(APPEND body "const std::uint8_t k_${stem}[] = {${bytes}};\n")
    string(APPEND accessors "std::span<const std::uint8_t> ${stem}() { return k_${stem}; }\n")
  endforeach()
  string(APPEND body "}  // namespace\n\n${accessors}\n}  // namespace ui::ui_fonts::embedded\n")
  file(WRITE "${out}.tmp" "${body}")
  file(COPY_FILE "${out}.tmp" "${out}" ONLY_IF_DIFFERENT)
endfunction()
