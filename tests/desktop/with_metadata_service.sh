#!/usr/bin/env bash
# Runs a test in the session dbus-run-session started for it, with GVfs's metadata service of
# its own and its store in a temporary folder, both gone afterwards. A missing service fails the
# test: it must not pass without having looked.
# Usage: dbus-run-session -- with_metadata_service.sh TEST [ARGUMENTS...]
set -euo pipefail

service=/usr/libexec/gvfsd-metadata
if [[ ! -x $service ]]; then
    echo "$service is missing: scripts/setup-debian.sh --test installs gvfs" >&2
    exit 1
fi
store=$(mktemp -d)
export XDG_DATA_HOME=$store
# The other tests keep GLib to its plain file access; this one needs GVfs.
unset GIO_USE_VFS
"$service" &
pid=$!
trap 'kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; rm -rf "$store"' EXIT

answers() {
    gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
        --method org.freedesktop.DBus.NameHasOwner org.gtk.vfs.Metadata | grep -q true
}
for _ in $(seq 100); do
    answers && break
    sleep 0.1
done
if ! answers; then
    echo "$service did not take its name on the session bus" >&2
    exit 1
fi
"$@"
