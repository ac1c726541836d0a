# Turns a data source with one record per line into the plain text of the data file: lines
# that start with "#" are notes and are dropped, the other lines are joined without breaks.
#   cmake -DIN=source.txt -DOUT=plain.txt -P join_data_lines.cmake
file(STRINGS "${IN}" lines ENCODING UTF-8)
set(text "")
foreach(line IN LISTS lines)
    if(NOT line MATCHES "^#")
        string(APPEND text "${line}")
    endif()
endforeach()
file(WRITE "${OUT}" "${text}")
