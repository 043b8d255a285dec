# package.cmake: `cpack -G DEB` in the build directory makes the Debian
# package orvel_VERSION_ARCH.deb of everything the install puts in place,
# under /usr. Its dependencies come from dpkg-shlibdeps (dpkg-dev).
set(CPACK_PACKAGE_NAME orvel)
set(CPACK_PACKAGE_VENDOR "The orvel developers")
set(CPACK_PACKAGE_CONTACT "The orvel developers <orvel@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "compiler for the orvel scripting language")
set(CPACK_PACKAGE_DESCRIPTION
"orvelc compiles scripts of a small block-structured language into the
images that a separate runtime loads. The package holds orvelc, the image
disassembler orvel-dis, the language server orvel-lsp with the files that
set up Vim, Neovim and VS Code for it, and the compiler core as a static
library with its C header, CMake package and pkg-config file, for hosts
that compile scripts themselves. MIT License.")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_CURRENT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Programs stripped, as Debian wants them (CMake leaves archives alone).
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Built outside Debian's tools: a package revision, whose changelog is
# changelog.Debian (cmake/changelog.Debian.in).
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
