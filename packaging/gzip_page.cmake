# cmake -DIN=page -DOUT=page.gz -P gzip_page.cmake
# Compresses a file as Debian wants it (gzip -9, no name, no time stamp). A manual page
# that only points at another one (".so man1/other.1") is replaced by the page it names,
# so that the page still reads when the other one is in another package.
file(STRINGS "${IN}" first LIMIT_COUNT 1)
set(source "${IN}")
if(first MATCHES "^\\.so +man[1-9]/(.+)$")
  get_filename_component(dir "${IN}" DIRECTORY)
  set(source "${dir}/${CMAKE_MATCH_1}")
  if(NOT EXISTS "${source}")
    message(FATAL_ERROR "${IN} points at ${CMAKE_MATCH_1}, which is not beside it")
  endif()
endif()
execute_process(COMMAND gzip -9 -n -c INPUT_FILE "${source}" OUTPUT_FILE "${OUT}"
  RESULT_VARIABLE failed)
if(failed)
  file(REMOVE "${OUT}")
  message(FATAL_ERROR "gzip failed on ${source}")
endif()
