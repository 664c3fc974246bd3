# What an install puts where, by the package each file goes into: sourced by
# scripts/check-install.sh (all of it) and scripts/check-packages.sh (each
# package's part, as Debian's tools then compress and add to it).

id=com.halvorn.MobileTranslationEditor

editor_files() {
    echo usr/bin/halvorn-translation-editor
    echo usr/share/applications/$id.desktop
    echo usr/share/metainfo/$id.metainfo.xml
    echo usr/share/mime/packages/$id.xml
    echo usr/share/man/man1/halvorn-translation-editor.1
    for size in 16 24 32 48 64 128 256; do
        echo usr/share/icons/hicolor/${size}x${size}/apps/$id.png
        echo usr/share/icons/hicolor/${size}x${size}/mimetypes/application-x-halvorn-qrx.png
    done
    echo usr/share/icons/hicolor/scalable/apps/$id.svg
    echo usr/share/icons/hicolor/scalable/mimetypes/application-x-halvorn-qrx.svg
}

qrx_files() {
    echo usr/bin/qrx
    echo usr/share/man/man1/qrx.1
    echo usr/share/bash-completion/completions/qrx
}
