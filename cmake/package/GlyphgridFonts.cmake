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

# The fonts of a project file, made when a target is built, into the build tree:
#
#   glyphgrid_add_project(TARGET file.toml)
#
# writes every font of the project under a folder of the build tree that goes on the target's
# include path, each font's files where the project names them (relative to that folder instead
# of the project's); an LVGL font's .c file is compiled with the target. Each font is made by a
# rule of its own, again when a file it reads, its table in the project, or the exporter
# changes, and only then. The project is read when CMake configures, and again whenever it
# changes: the exporter lists what each font reads and writes.
#
# It needs the installed exporter (find_package(Glyphgrid)), which it runs as CMake configures.

function(glyphgrid_add_project target project)
  if(ARGN)
    message(FATAL_ERROR "glyphgrid_add_project(${project}): unknown arguments ${ARGN}")
  endif()
  if(NOT TARGET Glyphgrid::glyphgrid-export)
    message(FATAL_ERROR "glyphgrid_add_project(${project}): find_package(Glyphgrid) first")
  endif()
  get_target_property(exporter_file Glyphgrid::glyphgrid-export IMPORTED_LOCATION)
  cmake_path(ABSOLUTE_PATH project BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
             OUTPUT_VARIABLE file)
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/glyphgrid-fonts)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${file} ${exporter_file})
  set(run Glyphgrid::glyphgrid-export --project ${file} --output-dir ${dir})
  execute_process(COMMAND ${exporter_file} --project ${file} --output-dir ${dir} --list-files
                  OUTPUT_VARIABLE listing ERROR_VARIABLE refusal RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "glyphgrid_add_project(${project}):\n${refusal}")
  endif()
  # Each line one CMake list item: a path with a ; or a bracket would split or join them.
  if(listing MATCHES "[][;]")
    message(FATAL_ERROR "glyphgrid_add_project(${project}): a name or path of the project "
                        "holds ; [ or ], which CMake lists cannot hold")
  endif()
  string(REPLACE "\n" ";" lines "${listing}")
  cmake_path(GET file FILENAME shown)

  # Ends the font gathered so far: its rule, its files the target's.
  macro(_glyphgrid_project_font)
    if(DEFINED font AND NOT outputs)
      message(WARNING "glyphgrid_add_project(${project}): the font ${font} writes no file, "
                      "only standard output; the build leaves it out")
    elseif(DEFINED font)
      # The font's table in a file of its own, rewritten only when it changes, so that an edit
      # to one font of the project remakes that font alone; named by a digest, as a font's
      # name may be any text.
      string(SHA1 key "${font}")
      set(stamp ${dir}/.project/${key}.options)
      string(JOIN "\n" content ${file} ${settings})
      file(GENERATE OUTPUT ${stamp} CONTENT "${content}\n")
      set(folders)
      foreach(out IN LISTS outputs)
        cmake_path(GET out PARENT_PATH folder)
        list(APPEND folders ${folder})
      endforeach()
      list(REMOVE_DUPLICATES folders)
      add_custom_command(
        OUTPUT ${outputs}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${folders}
        COMMAND ${run} --only ${font}
        DEPENDS ${inputs} ${stamp} $<TARGET_FILE:Glyphgrid::glyphgrid-export>
        COMMENT "Making the font ${font} from ${shown}"
        VERBATIM)
      target_sources(${target} PRIVATE ${outputs})
    endif()
  endmacro()

  unset(font)
  foreach(line IN LISTS lines)
    if(line MATCHES "^font\t(.*)$")
      _glyphgrid_project_font()
      set(font ${CMAKE_MATCH_1})
      set(inputs)
      set(outputs)
      set(settings)
    elseif(line MATCHES "^in\t(.*)$")
      list(APPEND inputs ${CMAKE_MATCH_1})
    elseif(line MATCHES "^out\t(.*)$")
      list(APPEND outputs ${CMAKE_MATCH_1})
    elseif(line MATCHES "^set\t(.*)$")
      list(APPEND settings ${CMAKE_MATCH_1})
    endif()
  endforeach()
  _glyphgrid_project_font()
  target_include_directories(${target} PRIVATE ${dir})
endfunction()
