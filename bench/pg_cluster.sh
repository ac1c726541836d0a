# Sourced by the service benchmarks (bash): a throw-away PostgreSQL cluster in "$work/pg", on a
# unix socket of its own there, run as the "postgres" user when the benchmark runs as root. The
# caller makes $work (a scratch folder) and the array pids (processes to stop first) before
# sourcing this; the EXIT trap stops them and the cluster and removes $work.
#   pg_cluster_start    initdb and start
#   pg_database NAME    makes the database NAME and prints its libpq URI

bindir=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
[ -x "$bindir/initdb" ] || {
    echo "PostgreSQL's server programs are not installed" >&2
    rm -rf "$work"
    exit 1
}

chmod 755 "$work"
as_owner=()
mkdir "$work/pg"
if [ "$(id -u)" -eq 0 ]; then
    owner=postgres
    id "$owner" >/dev/null 2>&1 || owner=nobody
    as_owner=(runuser -u "$owner" --)
    chown "$owner" "$work/pg"
fi
port=$((20000 + $$ % 20000))

cleanup()
{
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
    if [ -f "$work/pg/data/postmaster.pid" ]; then
        "${as_owner[@]}" "$bindir/pg_ctl" -D "$work/pg/data" -m fast -w stop >/dev/null 2>&1 || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

pg_cluster_start()
{
    "${as_owner[@]}" "$bindir/initdb" -D "$work/pg/data" -U ombrix --auth=trust --no-locale \
        -E UTF8 >"$work/initdb.log" 2>&1
    "${as_owner[@]}" "$bindir/pg_ctl" -D "$work/pg/data" -l "$work/pg/log" -w \
        -o "-h '' -k $work/pg -p $port -c max_connections=200" start >/dev/null
}

pg_database()
{
    "${as_owner[@]}" "$bindir/createdb" -h "$work/pg" -p "$port" -U ombrix "$1"
    echo "postgresql:///$1?host=$work/pg&port=$port&user=ombrix"
}
