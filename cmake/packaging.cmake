# The Debian package and a plain archive of the release build, made by
# `cpack -G DEB` and `cpack -G TGZ` in its build directory: the program, the
# completions, the manual page and the package's documentation, installed by
# the install rules of the top-level file.

set(NIMBREL_MAINTAINER "nimbrel maintainers <maintainers@users.noreply.c-seed-823cf7a0.example>")

# Debian wants its documentation beside every package: the copyright and
# licence, and a changelog, compressed like the manual page. The changelog's
# date follows SOURCE_DATE_EPOCH, so two builds of one commit match.
string(TIMESTAMP NIMBREL_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file(${CMAKE_SOURCE_DIR}/cmake/package/changelog.in ${NIMBREL_SHARE}/changelog @ONLY)
nimbrel_gzip(${NIMBREL_SHARE}/changelog)
add_custom_target(nimbrel_package_docs ALL DEPENDS ${NIMBREL_SHARE}/changelog.gz)
install(FILES ${CMAKE_SOURCE_DIR}/cmake/package/copyright ${NIMBREL_SHARE}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR "DEB;TGZ")
set(CPACK_PACKAGE_NAME nimbrel)
set(CPACK_PACKAGE_VENDOR "nimbrel maintainers")
set(CPACK_PACKAGE_CONTACT "${NIMBREL_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "interactive bootstrapper for a local Kubernetes platform")
set(CPACK_PACKAGE_DESCRIPTION
    "nimbrel sets up a local Kubernetes environment: a k3d cluster, ArgoCD and
the platform's Helm chart, with wizard-style questions for new users and
flags for automation. It also lists and cleans up clusters, checks the
tools it needs (doctor) and runs development loops with Skaffold and
Telepresence intercepts.")
# The program carries its libraries inside (a static build): it depends on
# nothing, and strip leaves only what runs.
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${NIMBREL_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The programs it runs. k3d, helm, kubectl, skaffold and telepresence come
# from their makers' own repositories, not from Debian's archive.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS
    "docker.io | docker-ce, k3d, kubectl, helm, git, jq, mkcert, skaffold, telepresence")
set(CPACK_SOURCE_GENERATOR "")
include(CPack)
