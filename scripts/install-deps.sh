#!/usr/bin/env bash
# Installs the Debian packages that building, testing and running the station
# need; packages already installed are skipped. Runs apt-get as root, through
# sudo when started by an ordinary user.
set -euo pipefail

PACKAGES=(
    # build
    g++ cmake ninja-build ccache pkg-config
    qt6-base-dev qt6-serialport-dev libqt6sql6-ibase libqt6sql6-sqlite
    libzint-dev libsqlite3-dev zlib1g-dev
    # build: Excel workbooks, and text sent raw to CUPS printers
    libxlsxwriter-dev libcups2-dev
    # build: reading printed barcodes back before a label leaves
    libzxing-dev
    # running: the desktop's window system plugins, and fonts for labels
    qt6-qpa-plugins fonts-dejavu-core fonts-liberation2
    # running: Chinese, Japanese and Korean texts of templates
    fonts-wqy-zenhei
    # running: TIFF images among the exports
    qt6-image-formats-plugins
    # running: the toolkit's own texts in Spanish (standard buttons, dialogs)
    qt6-translations-l10n
    # running: the label makers' stock catalogue the designer offers (read at run time)
    glabels-data
    # Firebird: client, embedded engine, tools, and the server for tests
    libfbclient2 firebird-dev firebird3.0-server-core firebird3.0-utils firebird3.0-server
    # tests: run a command as another user
    util-linux
    # tests: a real CUPS printer whose output is a PDF, and reading labels back
    cups printer-driver-cups-pdf zbar-tools poppler-utils qpdf
    # tests: reading Data Matrix symbols back
    dmtx-utils
    # tests: reading exports back (CSV, HTML and XML with Python, .xlsx with unzip)
    python3 unzip
    # tests: the fuzz targets (clang with libFuzzer and the sanitizers' runtime)
    clang libclang-rt-14-dev
)

missing=()
for package in "${PACKAGES[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
    [[ "$status" == "install ok installed" ]] || missing+=("$package")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

as_root() { if [[ $(id -u) -eq 0 ]]; then "$@"; else sudo "$@"; fi; }

echo "install-deps: installing ${missing[*]}"
as_root apt-get update -q
as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
