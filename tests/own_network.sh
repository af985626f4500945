#!/bin/sh
# Runs a test in a network namespace of its own where one can be made (root, or unprivileged
# user namespaces), so a test that listens on fixed local ports never meets another run of the
# suite beside it. Only loopback exists there. Elsewhere the test runs as it is, and within one
# ctest run the ports' resource locks keep such tests apart.
if [ "$(id -u)" = 0 ]; then
    unshare="unshare --net"
else
    unshare="unshare --net --map-root-user"
fi
if $unshare ip link set lo up 2>/dev/null; then
    exec $unshare sh -c 'ip link set lo up && exec "$@"' sh "$@"
fi
exec "$@"
