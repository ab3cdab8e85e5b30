#!/usr/bin/env bash
# Starts the CUPS scheduler on this machine when it is not running and adds the PDF queue
# "suite-pdf" (printer-driver-cups-pdf) that the printing test prints to. Its PDFs land in
# /var/spool/cups-pdf/suite. Idempotent. Never fails the caller: when CUPS cannot be
# started it says why and the printing test skips.
set -u

queue=suite-pdf
out_dir=/var/spool/cups-pdf/suite
socket=/run/cups/cups.sock

say() { echo "start-cups: $*" >&2; }

if [ "$(id -u)" -ne 0 ]; then
  say "not root; leaving CUPS alone"
  exit 0
fi
if ! command -v cupsd >/dev/null || ! command -v lpadmin >/dev/null; then
  say "cupsd or lpadmin missing (install cups and cups-client)"
  exit 0
fi

# Where cups-pdf writes: one fixed folder for every user, so the test can find the file.
conf=/etc/cups/cups-pdf.conf
if [ -f "$conf" ] && ! grep -qx "Out $out_dir" "$conf"; then
  sed -i -e 's|^Out .*|Out '"$out_dir"'|' "$conf"
  grep -qx "Out $out_dir" "$conf" || echo "Out $out_dir" >>"$conf"
fi
mkdir -p "$out_dir"
chmod 0755 "$out_dir"

if ! lpstat -r 2>/dev/null | grep -q 'is running'; then
  mkdir -p /run/cups
  cupsd || { say "cupsd did not start"; exit 0; }
  for _ in $(seq 1 50); do
    [ -S "$socket" ] && lpstat -r 2>/dev/null | grep -q 'is running' && break
    sleep 0.2
  done
fi
if ! lpstat -r 2>/dev/null | grep -q 'is running'; then
  say "the CUPS scheduler is not answering"
  exit 0
fi

if ! lpstat -p "$queue" >/dev/null 2>&1; then
  ppd=$(lpinfo -m 2>/dev/null | awk 'tolower($0) ~ /cups-pdf/ && /_opt/ {print $1; exit}')
  [ -n "$ppd" ] || ppd=$(lpinfo -m 2>/dev/null | awk 'tolower($0) ~ /cups-pdf/ {print $1; exit}')
  if [ -z "$ppd" ]; then
    say "no cups-pdf driver found (install printer-driver-cups-pdf)"
    exit 0
  fi
  lpadmin -p "$queue" -E -v cups-pdf:/ -m "$ppd" || { say "could not add the queue $queue"; exit 0; }
fi
cupsenable "$queue" 2>/dev/null || true
cupsaccept "$queue" 2>/dev/null || true
exit 0
