# Writes the libraries an executable names as needed (its DT_NEEDED entries, in order)
# as a response file of linker arguments, so that another executable can be linked to
# exactly the same set.
#   cmake -DREADELF=<readelf> -DEXECUTABLE=<file> -DOUTPUT=<response file> -P NeededLibraries.cmake
execute_process(COMMAND ${READELF} -d ${EXECUTABLE} OUTPUT_VARIABLE dynamic RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${READELF} cannot read ${EXECUTABLE}")
endif()
string(REGEX MATCHALL "\\(NEEDED\\)[^\n]*\\[[^]\n]+\\]" entries "${dynamic}")
set(arguments "")
foreach(entry IN LISTS entries)
  string(REGEX REPLACE ".*\\[([^]]+)\\]$" "\\1" name "${entry}")
  string(APPEND arguments "-l:${name}\n")
endforeach()
if(arguments STREQUAL "")
  message(FATAL_ERROR "${EXECUTABLE} names no needed library")
endif()
# Rewritten only when it changes, so that the yardstick is relinked only then.
file(WRITE ${OUTPUT}.new "${arguments}")
file(COPY_FILE ${OUTPUT}.new ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.new)
