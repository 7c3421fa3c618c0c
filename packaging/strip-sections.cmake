# Run by CPack after it has installed and stripped the files, before it packs
# them: also drops the sections a stripped program has no use for, as
# Debian's dh_strip does.
file(GLOB programs "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/usr/bin/*")
foreach(program IN LISTS programs)
    execute_process(COMMAND ${CPACK_LPT_OBJCOPY} --remove-section=.comment
                            --remove-section=.note ${program} COMMAND_ERROR_IS_FATAL ANY)
endforeach()
