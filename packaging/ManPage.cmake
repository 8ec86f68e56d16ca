# cmake -DPROGRAM=... -DTEMPLATE=... -DOUTPUT=...gz -DVERSION=... -P ManPage.cmake
# A man page from the program's own --help and a short text around it, so the options are described
# once; written compressed as Debian installs them.
if(DEFINED PROGRAM)
    execute_process(COMMAND ${PROGRAM} --help OUTPUT_VARIABLE help RESULT_VARIABLE failed)
    if(failed)
        message(FATAL_ERROR "${PROGRAM} --help failed")
    endif()
    # The help is text: roff must not read its backslashes, nor its lines' leading dots, as requests.
    string(REPLACE "\\" "\\e" help "${help}")
    string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" help "${help}")
    string(REPLACE "-" "\\-" help "${help}")
    string(STRIP "${help}" help)
    set(HELP "${help}")
endif()
string(REGEX REPLACE "\\.gz$" "" page "${OUTPUT}")
configure_file(${TEMPLATE} ${page} @ONLY)
find_program(GZIP gzip REQUIRED)
# No name or time stamp in the archive: the same page makes the same bytes.
execute_process(COMMAND ${GZIP} -9nf ${page} RESULT_VARIABLE failed)
if(failed)
    message(FATAL_ERROR "gzip ${page} failed")
endif()
