#!/usr/bin/env bash
# Starts or stops the CUPS scheduler that the printing tests use, without
# systemd (the test machine may be a container with no init), and makes sure
# three cups-pdf printers exist: "PDF", whose jobs land as PDF files in one known
# folder, printed on start (the tests read it from PESAVANTI_TEST_CUPS_PDF_DIR),
# "Mostrador", a second queue with a folder of its own, so that printer
# lists hold more than one printer, and "Etiqueta60x40", a label printer whose
# media is a 60 mm wide, 40 mm tall label, writing into the first folder; and
# "Texto", a raw queue (no driver) for text and dot-matrix printing, whose device
# is /dev/null: the bytes of each job stay in the spool folder (job files are
# kept after printing), where tests read them. Needs root and the Debian packages cups,
# printer-driver-cups-pdf and poppler-utils (pdftocairo).
#   scripts/cups.sh start|stop|status
set -euo pipefail

PRINTER=PDF
OUT_DIR=/var/spool/cups-pdf/pesavanti
CUPS_PDF_CONF=/etc/cups/cups-pdf.conf
SECOND_PRINTER=Mostrador
SECOND_OUT_DIR=/var/spool/cups-pdf/pesavanti-mostrador
# cups-pdf reads this file instead of cups-pdf.conf for the device cups-pdf:/Mostrador.
SECOND_CUPS_PDF_CONF=/etc/cups/cups-pdf-${SECOND_PRINTER}.conf
PPD=/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd
LABEL_PRINTER=Etiqueta60x40
LABEL_CUPS_PDF_CONF=/etc/cups/cups-pdf-${LABEL_PRINTER}.conf
LABEL_PPD=/etc/cups/pesavanti-etiqueta-60x40.ppd
TEXT_PRINTER=Texto
PID_FILE=/run/pesavanti-cupsd.pid

scheduler_running() { lpstat -r 2>/dev/null | grep -q 'scheduler is running'; }

# Sets "Key value" in a cups-pdf configuration file, replacing an active or
# commented-out line.
set_cups_pdf() {
    local conf=$1 key=$2 value=$3
    if grep -qE "^#?${key}[[:space:]]" "$conf"; then
        sed -i -E "0,/^#?${key}[[:space:]].*/s||${key} ${value}|" "$conf"
    else
        echo "${key} ${value}" >>"$conf"
    fi
}

# Every user's jobs, root's and anonymous ones alike, go to one folder.
configure_output() {
    local conf=$1 dir=$2
    touch "$conf"
    set_cups_pdf "$conf" Out "$dir"
    set_cups_pdf "$conf" AnonDirName "$dir"
    set_cups_pdf "$conf" UserUMask 0022
    set_cups_pdf "$conf" AnonUMask 0022
    mkdir -p "$dir"
    # Jobs are written as the user who printed them: anyone may write here.
    chmod 1777 "$dir"
}

configure_cups_pdf() {
    configure_output "$CUPS_PDF_CONF" "$OUT_DIR"
    configure_output "$SECOND_CUPS_PDF_CONF" "$SECOND_OUT_DIR"
    configure_output "$LABEL_CUPS_PDF_CONF" "$OUT_DIR"
}

# The cups-pdf PPD with one more page size, 60 x 40 mm (170.08 x 113.39 points,
# wider than tall, as the label feeds), made the default.
write_label_ppd() {
    local size='w170h113' dims='170.08 113.39'
    sed -E \
        -e "s|^\*DefaultPageSize:.*|*DefaultPageSize: $size\n*PageSize $size/60 x 40 mm: \"<</PageSize[$dims]/ImagingBBox null>>setpagedevice\"|" \
        -e "s|^\*DefaultPageRegion:.*|*DefaultPageRegion: $size\n*PageRegion $size/60 x 40 mm: \"<</PageSize[$dims]/ImagingBBox null>>setpagedevice\"|" \
        -e "s|^\*DefaultImageableArea:.*|*DefaultImageableArea: $size\n*ImageableArea $size/60 x 40 mm: \"0 0 $dims\"|" \
        -e "s|^\*DefaultPaperDimension:.*|*DefaultPaperDimension: $size\n*PaperDimension $size/60 x 40 mm: \"$dims\"|" \
        -e "s|^\*NickName:.*|*NickName: \"Pesavanti label 60x40 (cups-pdf)\"|" \
        "$PPD" >"$LABEL_PPD"
}

# A queue without a driver: jobs reach the device as they were sent.
ensure_raw_printer() {
    local name=$1 uri=$2
    if ! lpstat -p "$name" >/dev/null 2>&1; then
        # (lpadmin warns that raw queues are deprecated; they still print.)
        lpadmin -p "$name" -E -v "$uri" 2>/dev/null
    fi
    cupsenable "$name"
    cupsaccept "$name"
}

# ensure_printer NAME DEVICE-URI [PPD]
ensure_printer() {
    local name=$1 uri=$2 ppd=${3:-$PPD}
    [[ -f "$ppd" ]] || { echo "cups: $ppd is missing (printer-driver-cups-pdf)" >&2; exit 1; }
    if ! lpstat -p "$name" >/dev/null 2>&1; then
        # (lpadmin warns that printer drivers are deprecated; cups-pdf is one.)
        lpadmin -p "$name" -E -v "$uri" -P "$ppd" 2>/dev/null
    fi
    # cups-pdf takes PostScript: the PDF that applications send is converted
    # with pdftocairo, which keeps the text readable (the ghostscript and
    # pdftops converters turn it into glyphs that pdftotext cannot read back).
    lpadmin -p "$name" -o pdftops-renderer-default=pdftocairo
    cupsenable "$name"
    cupsaccept "$name"
}

case "${1:-}" in
start)
    configure_cups_pdf
    if ! scheduler_running; then
        mkdir -p /run/cups
        # cupsd forks into the background and stays up (no idle exit without -l).
        cupsd
        pidof cupsd >"$PID_FILE" 2>/dev/null || true
        for _ in $(seq 1 50); do
            scheduler_running && break
            sleep 0.2
        done
        scheduler_running || { echo "cups: the scheduler did not start" >&2; exit 1; }
    fi
    ensure_printer "$PRINTER" cups-pdf:/
    ensure_printer "$SECOND_PRINTER" "cups-pdf:/$SECOND_PRINTER"
    [[ -f "$PPD" ]] && write_label_ppd
    ensure_printer "$LABEL_PRINTER" "cups-pdf:/$LABEL_PRINTER" "$LABEL_PPD"
    ensure_raw_printer "$TEXT_PRINTER" file:///dev/null
    echo "$OUT_DIR"
    ;;
stop)
    # Stops only the scheduler this script started.
    if [[ -f "$PID_FILE" ]]; then
        pid=$(cat "$PID_FILE")
        if [[ -n "$pid" ]] && kill -0 "$pid" 2>/dev/null; then
            kill "$pid"
            for _ in $(seq 1 50); do
                kill -0 "$pid" 2>/dev/null || break
                sleep 0.1
            done
        fi
        rm -f "$PID_FILE"
    fi
    ;;
status)
    scheduler_running && echo running || { echo stopped; exit 1; }
    ;;
*)
    echo "usage: $0 start|stop|status" >&2
    exit 2
    ;;
esac
