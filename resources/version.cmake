# The version block that the About box reads: a translation list and one
# string table, generated from the project's version and copyright line and
# embedded in the program as a resource.
set(RURE4_VERSION_DIR ${CMAKE_BINARY_DIR}/generated/version)
set(RURE4_VERSION_LANGUAGE 0C09)  # English (Australia)
set(RURE4_VERSION_CODE_PAGE FDE9) # UTF-8
file(CONFIGURE OUTPUT ${RURE4_VERSION_DIR}/rure4.version @ONLY CONTENT [[
\VarFileInfo\Translation=@RURE4_VERSION_LANGUAGE@ @RURE4_VERSION_CODE_PAGE@
\StringFileInfo\@RURE4_VERSION_LANGUAGE@@RURE4_VERSION_CODE_PAGE@\FileVersion=@RURE4_FILE_VERSION@
\StringFileInfo\@RURE4_VERSION_LANGUAGE@@RURE4_VERSION_CODE_PAGE@\LegalCopyright=@RURE4_LEGAL_COPYRIGHT@
]])
file(CONFIGURE OUTPUT ${RURE4_VERSION_DIR}/version.qrc CONTENT [[
<RCC>
    <qresource prefix="/version">
        <file>rure4.version</file>
    </qresource>
</RCC>
]])
target_sources(rure4dialogs PRIVATE ${RURE4_VERSION_DIR}/version.qrc)
target_compile_definitions(rure4dialogs PRIVATE RURE4_VERSION_RESOURCE)
