# The Debian packages each command needs beyond the build's own, in one
# place: sourced by ./run, ./test and the scripts, and by setup.sh, which
# gives a machine without sudo one line that installs them all.

# What the build needs beyond the compiler, CMake and Qt (setup.sh names
# those): SQLite, which holds the translation memory.
BUILD_PACKAGES="libsqlite3-dev"

# Without a display, ./run starts the editor on a virtual X server.
RUN_PACKAGES="xvfb xauth"

# What the install check reads the installed files with; gettext for the
# qrx tests that run msgmerge and msgfmt on its PO files, and the XLIFF and
# PO converters (translate-toolkit) that qrx's files are tested against;
# the session library (libsm-dev, libice-dev) the tests' own session manager
# is built with, the virtual X server (xvfb) it is tested on, and xdotool,
# which finds the editor's windows there and types into them; acl and attr,
# which give the files that saving must keep an ACL and an extended attribute;
# man-db and groff-base, which render the manual pages with every warning on;
# bash-completion, whose helpers qrx's completion is tested with; Debian's
# package tools, build-essential (which dpkg-buildpackage wants installed
# before it builds anything) and lintian, which build and check the packages,
# and git, as the packages are made from what git tracks;
# libxml2-utils for xmllint, which checks every XLIFF file qrx writes
# against the XLIFF 1.2 schemas; the spelling dictionaries the spelling
# tests check against (American English, German, and Russian for a
# Cyrillic code page), and hunspell itself, whose "hunspell -l" qrx's
# spelling report is compared with.
TEST_PACKAGES="desktop-file-utils appstream appstream-compose shared-mime-info gettext translate-toolkit libxml2-utils
               libsm-dev libice-dev xvfb xdotool acl attr man-db groff-base bash-completion
               dpkg-dev build-essential debhelper fakeroot lintian git
               hunspell hunspell-en-us hunspell-de-de hunspell-ru"

# The sanitizer build and the fuzz targets (clang); llvm brings
# llvm-symbolizer, which turns a finding's addresses into source lines.
SANITIZE_PACKAGES="clang libclang-rt-14-dev llvm"
