# What Debian builds its programs with (dpkg-buildflags' hardening), and, in the builds that
# make packages, no paths of the source or build tree in the programs (file names in messages
# and debug information are relative). The sanitizer builds keep their full paths for the
# reports and have no optimisation, which the fortified functions need.
add_link_options(-Wl,-z,relro -Wl,-z,now)
if(NOT OMBRIX_SANITIZE AND NOT OMBRIX_TSAN AND NOT OMBRIX_FUZZ)
    add_compile_options(-fstack-protector-strong
        -ffile-prefix-map=${PROJECT_SOURCE_DIR}/= -ffile-prefix-map=${PROJECT_BINARY_DIR}/=)
    add_compile_definitions($<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=2>)
endif()
