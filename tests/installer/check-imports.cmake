# Every program the installer ships imports at its start only libraries the system keeps
# among its known ones (KnownDLLs), which the loader takes from the system folder whatever
# lies beside the program. Any other library is searched in the program's own folder first,
# before the program can restrict its search: a library of its name put beside a copy of the
# program would run in it. ntdll is not among them by name, but the system maps it into every
# process before the loader runs, so it is never searched for. Reads each import table with
# objdump.
#   cmake -DOBJDUMP=... -DPROGRAMS=a.exe;b.exe -P check-imports.cmake
cmake_minimum_required(VERSION 3.25)
set(known advapi32 clbcatq combase comdlg32 gdi32 gdiplus imagehlp imm32 kernel32 msctf msvcrt
    normaliz nsi ntdll ole32 oleaut32 psapi rpcrt4 sechost setupapi shcore shell32 shlwapi user32
    wldap32 ws2_32)
set(failures "")
foreach(program IN LISTS PROGRAMS)
    execute_process(COMMAND ${OBJDUMP} -p ${program} OUTPUT_VARIABLE dump
                    RESULT_VARIABLE result ERROR_VARIABLE problem)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "${program}: the import table cannot be read: ${problem}")
    endif()
    string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${dump}")
    if(NOT imports)
        message(FATAL_ERROR "${program}: no import table found")
    endif()
    set(names "")
    foreach(import IN LISTS imports)
        string(REGEX REPLACE "^DLL Name: *" "" name "${import}")
        string(STRIP "${name}" name)
        list(APPEND names ${name})
        string(TOLOWER "${name}" library)
        string(REGEX REPLACE "\\.dll$" "" library "${library}")
        if(NOT library IN_LIST known)
            list(APPEND failures "${program} imports ${name}")
        endif()
    endforeach()
    message(STATUS "${program}: ${names}")
endforeach()
if(failures)
    list(JOIN failures "\n" text)
    message(FATAL_ERROR "Libraries outside the system's known ones, imported at start:\n${text}")
endif()
