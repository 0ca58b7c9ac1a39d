# Values that differ between a development build and a release: the hosts
# of the maker's web pages and update service, the application identifier
# and the revision shown in the about tab.
set(READER_APP_ID "moyin-reader" CACHE STRING "Application identifier sent to the update service")
set(READER_UPDATE_URL "https://update.moyin-reader.example/app/update" CACHE STRING "Update service endpoint")
set(READER_HELP_URL "http://www.moyin-reader.example/?id=596" CACHE STRING "Online help page")
set(READER_HOME_URL "http://www.moyin-reader.example/" CACHE STRING "Home page shown on the about tab")
set(READER_VERSION_NAME "2.0.4" CACHE STRING "Version shown to the user")
set(READER_VERSION_CODE 6 CACHE STRING "Version code sent to the update service")
# The installed program's names: its package, private folders, settings
# folder (~/.config/<package>) and icon; and the desktop entry's and
# AppStream component's identifier.
set(READER_PACKAGE "moyin-reader" CACHE STRING "Package name; also names the private folders of an installed copy")
set(READER_DESKTOP_ID "example.moyin_reader.reader" CACHE STRING "Reverse-DNS identifier of the desktop entry and AppStream component")
set(READER_UPDATE_PUBLIC_KEY "" CACHE STRING
    "Ed25519 public key that update packages must be signed with: PEM, or base64 of the raw 32 bytes. Empty: packages are not signed")

# The key goes into a C string literal; PEM brings line breaks.
string(REPLACE "\\" "\\\\" READER_UPDATE_PUBLIC_KEY_LITERAL "${READER_UPDATE_PUBLIC_KEY}")
string(REPLACE "\"" "\\\"" READER_UPDATE_PUBLIC_KEY_LITERAL "${READER_UPDATE_PUBLIC_KEY_LITERAL}")
string(REPLACE "\r" "" READER_UPDATE_PUBLIC_KEY_LITERAL "${READER_UPDATE_PUBLIC_KEY_LITERAL}")
string(REPLACE "\n" "\\n" READER_UPDATE_PUBLIC_KEY_LITERAL "${READER_UPDATE_PUBLIC_KEY_LITERAL}")

# An installed copy keeps its update library and tool in a private folder
# and its data under share/<package>. The program finds both relative to
# itself, so the prefix can move; the run path says the same. Not
# CMAKE_INSTALL_LIBDIR: on Debian that depends on the prefix (multiarch),
# and the relative path must not.
set(READER_INSTALL_PRIVATE_DIR lib/${READER_PACKAGE})
set(READER_INSTALL_DATA_DIR ${CMAKE_INSTALL_DATADIR}/${READER_PACKAGE})
file(RELATIVE_PATH READER_PRIVATE_FROM_BIN /${CMAKE_INSTALL_BINDIR} /${READER_INSTALL_PRIVATE_DIR})
file(RELATIVE_PATH READER_DATA_FROM_BIN /${CMAKE_INSTALL_BINDIR} /${READER_INSTALL_DATA_DIR})

find_package(Git QUIET)
set(READER_REVISION "unknown")
if(GIT_FOUND)
    execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --short HEAD
        WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
        OUTPUT_VARIABLE _rev OUTPUT_STRIP_TRAILING_WHITESPACE
        RESULT_VARIABLE _rev_result ERROR_QUIET)
    if(_rev_result EQUAL 0 AND _rev)
        set(READER_REVISION "${_rev}")
    endif()
endif()

configure_file(${CMAKE_CURRENT_LIST_DIR}/buildsettings.h.in
    ${CMAKE_BINARY_DIR}/generated/buildsettings.h @ONLY)
