# Fonts made by glyphgrid-export when a target is built, into the build tree:
#
#   glyphgrid_add_font(TARGET NAME FONT file PX n [CHARS set] [MODE monochrome|antialiased]
#                      FORMAT c-header|gfx|lvgl|vlw|bdf|bmfont [OPTIONS more exporter options...])
#
# writes NAME.h (a C header or an Adafruit GFX font, its symbol NAME), NAME.c (an LVGL font,
# its symbol NAME, compiled with the target), NAME.vlw, NAME.bdf, or NAME.fnt with its sheet
# NAME.png (BMFont), in a folder of the build tree that goes on the target's include path. They are made again when the font file, the exporter or the options
# change, and only then.
#
# The program run is the target Glyphgrid::glyphgrid-export (from find_package(Glyphgrid)), or
# glyphgrid-export when the fonts are made inside Glyphgrid's own build.

function(glyphgrid_add_font target name)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "FONT;PX;CHARS;MODE;FORMAT" "OPTIONS")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "glyphgrid_add_font(${name}): unknown arguments ${arg_UNPARSED_ARGUMENTS}")
  endif()
  foreach(required FONT PX FORMAT)
    if(NOT DEFINED arg_${required})
      message(FATAL_ERROR "glyphgrid_add_font(${name}): ${required} is required")
    endif()
  endforeach()
  if(NOT name MATCHES "^[A-Za-z_][A-Za-z0-9_]*$")
    message(FATAL_ERROR
            "glyphgrid_add_font(${name}): NAME must be a C identifier, as it names the font's symbol")
  endif()
  if(TARGET Glyphgrid::glyphgrid-export)
    set(exporter Glyphgrid::glyphgrid-export)
  elseif(TARGET glyphgrid-export)
    set(exporter glyphgrid-export)
  else()
    message(FATAL_ERROR
            "glyphgrid_add_font(${name}): no glyphgrid-export; find_package(Glyphgrid) first")
  endif()
  cmake_path(ABSOLUTE_PATH arg_FONT BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} OUTPUT_VARIABLE font)

  set(dir ${CMAKE_CURRENT_BINARY_DIR}/glyphgrid-fonts)
  # Side files are written alone; only a BMFont has a sheet, its page.
  set(sheet)
  if(arg_FORMAT STREQUAL "c-header")
    set(outputs ${dir}/${name}.h)
    set(what --c-header ${name}.h --symbol ${name})
  elseif(arg_FORMAT STREQUAL "gfx")
    set(outputs ${dir}/${name}.h)
    set(what --gfx ${name}.h --symbol ${name})
  elseif(arg_FORMAT STREQUAL "lvgl")
    set(outputs ${dir}/${name}.c)
    set(what --lvgl ${name}.c --symbol ${name})
  elseif(arg_FORMAT STREQUAL "vlw")
    set(outputs ${dir}/${name}.vlw)
    set(what --vlw ${name}.vlw)
  elseif(arg_FORMAT STREQUAL "bdf")
    set(outputs ${dir}/${name}.bdf)
    set(what --bdf ${name}.bdf)
  elseif(arg_FORMAT STREQUAL "bmfont")
    set(sheet ${dir}/${name}.png)
    set(outputs ${dir}/${name}.fnt ${sheet})
    set(what --descriptor ${name}.fnt)
  else()
    message(FATAL_ERROR "glyphgrid_add_font(${name}): FORMAT is c-header, gfx, lvgl, vlw, bdf "
                        "or bmfont, not ${arg_FORMAT}")
  endif()

  set(command --font-file ${font} --px ${arg_PX})
  if(DEFINED arg_CHARS)
    list(APPEND command --chars ${arg_CHARS})
  endif()
  if(DEFINED arg_MODE)
    list(APPEND command --mode ${arg_MODE})
  endif()
  list(APPEND command ${what} ${arg_OPTIONS})
  # The options in a file of their own, rewritten only when they change, so that a change of
  # options remakes the font under every generator.
  string(JOIN "\n" options ${command})
  file(GENERATE OUTPUT ${dir}/${name}.options CONTENT "${options}\n")

  add_custom_command(
    OUTPUT ${outputs}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
    COMMAND ${exporter} ${command} ${sheet}
    WORKING_DIRECTORY ${dir}
    DEPENDS ${font} ${dir}/${name}.options $<TARGET_FILE:${exporter}>
    COMMENT "Making the font ${name} from ${arg_FONT}"
    VERBATIM)
  target_sources(${target} PRIVATE ${outputs})
  target_include_directories(${target} PRIVATE ${dir})
endfunction()
