; An installer that only writes a table's registry writes, the include tablecheck made from
; it, below a key of its own; IncludeTest.cpp reads back what it wrote. Defined by the build:
; TABLE (the include) and OUTFILE.
Unicode true

!include "${TABLE}"

OutFile "${OUTFILE}"
RequestExecutionLevel admin
SilentInstall silent

Section
    SetRegView 32
    !insertmacro KESTREL_WRITE_BUTTON_TABLE "SOFTWARE\KestrelIncludeProbe"
SectionEnd
