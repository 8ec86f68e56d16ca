#!/usr/bin/env bash
# Runs one lobby on several servers on this machine: a bus (Redis, or NATS with BUS=nats), a scratch
# PostgreSQL for the accounts and N marlix-lobbyd on consecutive ports, everything on 127.0.0.1 and
# kept in one folder.
#
#   scripts/cluster.sh start N    servers on ports 9020 .. 9020+N-1 (LOBBY_PORT moves the first)
#   scripts/cluster.sh stop       stops what start started and removes the folder
#
# The folder is $TMPDIR/marlix-cluster (CLUSTER_DIR moves it): pids, logs (server-PORT.log, bus.log,
# postgres.log), each server's data folder. The bus listens on 6390 (BUS_PORT), PostgreSQL on 5490
# (PG_PORT). The bus lets in only the user "lobby" with a password (BUS_PASSWORD, or one made at
# start), kept in bus.password in the folder. Nothing is kept: the accounts go with stop.
set -euo pipefail
cd "$(dirname "$0")/.."

dir=${CLUSTER_DIR:-${TMPDIR:-/tmp}/marlix-cluster}
first_port=${LOBBY_PORT:-9020}
engine=${BUS:-redis}
bus_port=${BUS_PORT:-6390}
case "$engine" in
    redis | nats) ;;
    *)
        echo "cluster.sh: BUS is redis or nats, not '$engine'" >&2
        exit 2
        ;;
esac
pg_port=${PG_PORT:-5490}
server=build/server/marlix-lobbyd

# PostgreSQL refuses to run as root: then it runs as the postgres user, which owns its folder.
as_postgres() {
    if [ "$(id -u)" -eq 0 ]; then
        runuser -u postgres -- "$@"
    else
        "$@"
    fi
}

wait_for() { # text file
    for _ in $(seq 100); do
        grep -q "$1" "$2" 2>/dev/null && return 0
        sleep 0.1
    done
    echo "cluster.sh: no '$1' in $2" >&2
    return 1
}

start() {
    local count=$1
    [ -e "$dir" ] && { echo "cluster.sh: $dir exists; run 'scripts/cluster.sh stop' first" >&2; exit 1; }
    [ -x "$server" ] || bash scripts/build.sh
    mkdir -p "$dir"
    local password=${BUS_PASSWORD:-$(head -c 18 /dev/urandom | base64 | tr -d '/+=')}
    (umask 077 && echo "$password" >"$dir/bus.password")

    case "$engine" in
        redis)
            # Nobody without the password; the lobby's user may publish and subscribe, nothing more.
            redis-server --port "$bus_port" --bind 127.0.0.1 --save "" --appendonly no --dir "$dir" \
                --user default off --user lobby on ">$password" resetchannels "&lobby.*" -@all \
                +publish +subscribe +unsubscribe +ping >"$dir/bus.log" 2>&1 &
            echo $! >"$dir/bus.pid"
            wait_for "Ready to accept connections" "$dir/bus.log"
            ;;
        nats)
            # Debian puts it in sbin, which a user's PATH may leave out.
            PATH=$PATH:/usr/sbin nats-server --addr 127.0.0.1 --port "$bus_port" --user lobby --pass "$password" \
                >"$dir/bus.log" 2>&1 &
            echo $! >"$dir/bus.pid"
            wait_for "Server is ready" "$dir/bus.log"
            ;;
    esac

    local pg_bin
    pg_bin=$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -1)
    mkdir -p "$dir/pg"
    [ "$(id -u)" -eq 0 ] && chown postgres: "$dir/pg"
    as_postgres "$pg_bin/initdb" --pgdata "$dir/pg/data" --username marlix --auth trust --no-sync >/dev/null
    as_postgres "$pg_bin/postgres" -D "$dir/pg/data" -k "$(realpath "$dir/pg")" -p "$pg_port" \
        -c listen_addresses=127.0.0.1 -c fsync=off >"$dir/postgres.log" 2>&1 &
    wait_for "ready to accept connections" "$dir/postgres.log"
    # The server's own pid: the one started here may be runuser's.
    head -1 "$dir/pg/data/postmaster.pid" >"$dir/postgres.pid"

    local db="postgresql://marlix@127.0.0.1:$pg_port/postgres"
    for ((i = 0; i < count; i++)); do
        local port=$((first_port + i))
        "$server" --listen "127.0.0.1:$port" --data "$dir/server-$port" --db "$db" \
            --bus "$engine://lobby:$password@127.0.0.1:$bus_port" >"$dir/server-$port.log" 2>&1 &
        echo $! >"$dir/server-$port.pid"
    done
    for ((i = 0; i < count; i++)); do
        wait_for "on the bus as process" "$dir/server-$((first_port + i)).log"
    done
    echo "lobby on 127.0.0.1:$first_port..$((first_port + count - 1)); bus $engine://lobby:PASSWORD@127.0.0.1:$bus_port" \
        "(the password in $dir/bus.password); accounts $db"
}

stop() {
    [ -d "$dir" ] || exit 0
    # The servers first, so none of them logs a lost bus or database for nothing.
    for pidfile in "$dir"/server-*.pid "$dir/bus.pid" "$dir/postgres.pid"; do
        [ -f "$pidfile" ] || continue
        local pid
        pid=$(cat "$pidfile")
        # SIGINT is PostgreSQL's fast shutdown, and ends the others as SIGTERM does.
        kill -INT "$pid" 2>/dev/null || true
        while kill -0 "$pid" 2>/dev/null; do sleep 0.1; done
    done
    rm -rf "$dir"
}

case "${1:-}" in
    start) start "${2:-2}" ;;
    stop) stop ;;
    *)
        echo "usage: scripts/cluster.sh start N | stop" >&2
        exit 2
        ;;
esac
