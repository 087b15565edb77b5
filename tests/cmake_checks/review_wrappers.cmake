# The wrappers of the bundled tool that both review checks run, written into WORK_DIR: list_quorl
# adds a line to `live list`; pick_quorl, around it, changes the pick-spec document and the exit
# code of `live clear-psyche`. Needs QUORL and WORK_DIR.
function(write_wrapper name body)
    file(WRITE "${WORK_DIR}/${name}" "#!/bin/sh\n${body}")
    file(CHMOD "${WORK_DIR}/${name}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
endfunction()
write_wrapper(list_quorl "if [ \"$1 $2\" = \"live list\" ]; then\n    \"${QUORL}\" \"$@\"\n    s=$?\n    echo \"agents: none\"\n    exit $s\nfi\nexec \"${QUORL}\" \"$@\"\n")
write_wrapper(pick_quorl "case \"$1 $2\" in\n\"live pick-spec\") echo '{\"kind\":\"other\",\"options\":[]}'; exit 0 ;;\n\"live clear-psyche\") \"${QUORL}\" \"$@\" >/dev/null 2>&1; exit 3 ;;\nesac\nexec \"${WORK_DIR}/list_quorl\" \"$@\"\n")
