# Checks that every include of the document layer and the core points down:
#   docx → (nothing of ours); core/intake → docx; core/recognition → intake;
#   core/layout → docx; core/format → recognition and layout; core/template →
#   format; core/merge → template (the unified format of a merge is a template
#   applied to each document).
# Nothing below the widgets includes ui, app, features or cli.
# Run as: cmake -DSRC=<the src folder> -P include_layers.cmake

set(allowed_docx "docx")
set(allowed_intake "docx;core/intake")
set(allowed_recognition "${allowed_intake};core/recognition")
set(allowed_layout "docx;core/layout")
set(allowed_format "${allowed_recognition};core/layout;core/format")
set(allowed_template "${allowed_format};core/template")
set(allowed_merge "${allowed_template};core/merge")

set(failures "")
foreach(layer docx intake recognition layout format merge template)
  if(layer STREQUAL "docx")
    set(dir "${SRC}/docx")
  else()
    set(dir "${SRC}/core/${layer}")
  endif()
  file(GLOB files "${dir}/*.h" "${dir}/*.cpp")
  foreach(f ${files})
    file(STRINGS "${f}" lines REGEX "^#include \"")
    foreach(line ${lines})
      string(REGEX REPLACE "^#include \"([^\"]*)\".*" "\\1" header "${line}")
      get_filename_component(folder "${header}" DIRECTORY)
      list(FIND allowed_${layer} "${folder}" at)
      if(at EQUAL -1)
        file(RELATIVE_PATH rel "${SRC}" "${f}")
        string(APPEND failures "  ${rel} includes ${header}\n")
      endif()
    endforeach()
  endforeach()
endforeach()
if(NOT failures STREQUAL "")
  message(FATAL_ERROR "includes that point up or sideways:\n${failures}")
endif()
