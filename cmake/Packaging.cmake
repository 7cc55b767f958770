# The Debian package (`make package`, or cpack in the build folder): the files of the install rules
# under /usr. Its dependencies come from the libraries the program links (dpkg-shlibdeps); the
# browser engine's library brings its helper process, which the program starts but does not link;
# libsecret is named by hand.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kiboro)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})  # all four parts; CPack would take three
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_CONTACT "kiboro developers <developers@kiboro.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "schedules marketplace orders to the second")
# One line of the package's description per line here, as Debian wants them: short.
set(CPACK_PACKAGE_DESCRIPTION "kiboro orders goods on an online marketplace at the exact second you
choose. You register item pages, kiboro reads each page in a hidden browser and
keeps up to 100 scheduled orders. Shortly before an order falls due it fills the
basket form in a hidden order window, submits it at the order second and walks
the following pages to the final commit. It runs as a desktop application or
without a window.")
# The build carries debug information (RelWithDebInfo); the package does not.
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The keyring library opens libsecret only at run time, where dpkg-shlibdeps cannot see it.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libsecret-1-0")

include(CPack)
