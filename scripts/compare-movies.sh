#!/usr/bin/env bash
# Runs every tessel script of the tree with two builds of tessel and
# compares, byte for byte, what each run leaves behind: the movie written
# with -o FILE, the movies written with -o - (all of a script's movies, one
# after another on standard output), the messages on standard output and
# standard error, and the exit status.
#
# With -z the movies are compared by what a player reads: a movie (on its
# own or one of those on standard output) matches when its signature,
# version and body, inflated when it is compressed, are the same on both
# sides, the pixels of its lossless bitmaps compared inflated as well; and
# a compressed movie or bitmap of the second side must be no larger than the
# first side's. Messages and exit status are still compared byte for byte.
#
# Scripts: every .tes under examples/, tests/ and fuzz/corpus/, and the
# scripts of the player cases (tests/player/cases/*.json, inline or in a
# file; the as_* cases go to as_movie and the abc_* cases to abc_movie, as
# the player tests run them, when both sides have that program). Each runs
# in its own folder, as the player harness runs them, and both sides use the
# same file names, so that messages naming them can match.
#
#   scripts/compare-movies.sh [-r REV | -b BUILD] [-a BUILD] [-j JOBS] [-k] [-z]
#
#   -r REV       build the first side from git revision REV (default: the
#                merge base of HEAD and main) in a temporary folder
#   -b BUILD     take the first side's programs from a build folder instead:
#                tessel/tessel, and tests/player/as_movie and abc_movie
#                where it has them
#   -a BUILD     the second side's build folder (default: build/ of this
#                checkout, brought up to date first)
#   -j JOBS      parallel compile jobs for the builds (default 6)
#   -k           keep the temporary folder (its name is printed)
#   -z           compare movies inflated, and their compressed sizes
#
# Exit status 0 when every run matches, 1 when any differs, 2 on a usage or
# build failure.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
rev=
before=
after=
jobs=6
keep=0
inflated=0

usage() {
  sed -n '/^#   scripts/,/^# Exit/p' "$0" | sed 's/^# \{0,1\}//' >&2
  exit 2
}

while getopts "r:b:a:j:kzh" opt; do
  case $opt in
  r) rev=$OPTARG ;;
  b) before=$OPTARG ;;
  a) after=$OPTARG ;;
  j) jobs=$OPTARG ;;
  k) keep=1 ;;
  z) inflated=1 ;;
  *) usage ;;
  esac
done
shift $((OPTIND - 1))
[[ $# -eq 0 ]] || usage
if [[ -n $rev && -n $before ]]; then
  echo "give -r or -b, not both" >&2
  exit 2
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/compare-movies.XXXXXX")
if [[ $keep -eq 1 ]]; then
  echo "work folder: $work"
else
  trap 'rm -rf "$work"' EXIT
fi

# The programs that compile scripts, and where a build folder has them.
compilers=(tessel as_movie abc_movie)
declare -A place=([tessel]=tessel/tessel [as_movie]=tests/player/as_movie [abc_movie]=tests/player/abc_movie)

# Builds the programs of a source tree into its build folder; a revision
# without as_movie or abc_movie goes without.
build() {
  local src=$1 log=$2
  if [[ ! -f $src/build/build.ninja ]]; then
    cmake -S "$src" -B "$src/build" -G Ninja >"$log" 2>&1 || { cat "$log" >&2; return 1; }
  fi
  cmake --build "$src/build" -j "$jobs" --target tessel >>"$log" 2>&1 || { cat "$log" >&2; return 1; }
  for target in as_movie abc_movie; do
    cmake --build "$src/build" -j "$jobs" --target "$target" >>"$log" 2>&1 || true
  done
}

if [[ -z $before ]]; then
  rev=${rev:-$(git -C "$root" merge-base HEAD main)}
  echo "building the first side from $(git -C "$root" rev-parse --short "$rev")"
  mkdir -p "$work/src"
  git -C "$root" archive "$rev" | tar -x -C "$work/src"
  build "$work/src" "$work/build-before.log" || exit 2
  before=$work/src/build
fi
if [[ -z $after ]]; then
  echo "building the second side in $root/build"
  build "$root" "$work/build-after.log" || exit 2
  after=$root/build
fi
before=$(cd "$before" && pwd)
after=$(cd "$after" && pwd)
for dir in "$before" "$after"; do
  [[ -x $dir/tessel/tessel ]] || { echo "no tessel in $dir" >&2; exit 2; }
done
# The compilers both sides have.
declare -A both=()
for c in "${compilers[@]}"; do
  [[ -x $before/${place[$c]} && -x $after/${place[$c]} ]] && both[$c]=1
done

# The list of runs: one line each, "compiler<TAB>folder<TAB>script<TAB>arguments",
# the compiler one of those above and the arguments separated by the unit
# separator.
list=$work/runs.txt
(
  cd "$root"
  find examples tests fuzz/corpus -name '*.tes' -type f | LC_ALL=C sort | while read -r f; do
    printf 'tessel\t%s\t%s\t\n' "$root/$(dirname "$f")" "$(basename "$f")"
  done
) >"$list"
/usr/bin/env python3 - "$root/tests/player/cases" "$work/cases" >>"$list" <<'EOF'
import json, os, sys
cases, out = sys.argv[1], sys.argv[2]
os.makedirs(out, exist_ok=True)
for name in sorted(os.listdir(cases)):
    if not name.endswith('.json'):
        continue
    with open(os.path.join(cases, name)) as f:
        c = json.load(f)
    stem = name[:-5]
    compiler = 'as_movie' if stem.startswith('as_') else 'abc_movie' if stem.startswith('abc_') else 'tessel'
    if 'scriptFile' in c:
        script = os.path.normpath(os.path.join(cases, c['scriptFile']))
    elif 'script' in c:
        text = c['script']
        if isinstance(text, list):
            text = '\n'.join(text) + '\n'
        # Named as the harness names it.
        script = os.path.join(out, stem + '.tes')
        with open(script, 'w') as f:
            f.write(text)
    else:
        continue
    print('\t'.join([compiler, cases, script, '\x1f'.join(c.get('tesselArgs', []))]))
EOF

# Runs every line of the list with one side's programs (from its build
# folder); results go to $work/<side>/<number>.*
run_side() {
  local side=$1 dir=$2 n=0
  mkdir -p "$work/$side"
  while IFS=$'\t' read -r compiler folder script args; do
    n=$((n + 1))
    [[ -n ${both[$compiler]:-} ]] || continue
    local bin=$dir/${place[$compiler]}
    local -a extra=()
    [[ -n $args ]] && IFS=$'\x1f' read -r -a extra <<<"$args"
    local r=$work/$side/$n status
    rm -f "$work/out.swf"
    status=0
    (cd "$folder" && timeout 300 "$bin" "${extra[@]}" -o "$work/out.swf" "$script") \
      >"$r.out" 2>"$r.err" </dev/null || status=$?
    echo "$status" >"$r.status"
    [[ -f $work/out.swf ]] && mv "$work/out.swf" "$r.swf"
    if [[ $compiler == tessel ]]; then
      status=0
      (cd "$folder" && timeout 300 "$bin" "${extra[@]}" -o - "$script") \
        >"$r.piped" 2>"$r.pipederr" </dev/null || status=$?
      echo "$status" >"$r.pipedstatus"
    fi
  done <"$list"
}

echo "running $(wc -l <"$list") scripts with each side"
run_side before "$before"
run_side after "$after"

# With -z: reads pairs of files, one a line ("before<TAB>after<TAB>label"),
# and prints "DIFFERS (label)" or "LARGER (label)" for each pair whose
# movies do not match as the head of this script says.
compare_inflated() {
  /usr/bin/env python3 - "$1" <<'EOF'
import sys
import zlib


def movies(data):
    """The movies one after another in data, each as (header, body, stored
    size); None when data is not a sequence of whole movies."""
    out = []
    while data:
        if len(data) < 8 or data[1:3] != b"WS" or data[:1] not in (b"F", b"C"):
            return None
        if data[:1] == b"F":
            size = int.from_bytes(data[4:8], "little")
            if size < 8 or size > len(data):
                return None
            out.append((data[:8], data[8:size], size))
            data = data[size:]
            continue
        z = zlib.decompressobj()
        try:
            body = z.decompress(data[8:]) + z.flush()
        except zlib.error:
            return None
        if not z.eof:
            return None
        size = len(data) - len(z.unused_data)
        out.append((data[:8], body, size))
        data = z.unused_data
    return out


def tags(body):
    """The rectangle, rate and count of a movie body and its tags as (code,
    data), the pixels of a lossless bitmap inflated, and the compressed size
    of each bitmap; None when the body does not parse."""
    if not body:
        return None
    pos = (5 + 4 * (body[0] >> 3) + 7) // 8 + 4
    out, sizes = [body[:pos]], []
    while pos < len(body):
        if pos + 2 > len(body):
            return None
        code = int.from_bytes(body[pos:pos + 2], "little")
        n = code & 63
        pos += 2
        if n == 63:
            n = int.from_bytes(body[pos:pos + 4], "little")
            pos += 4
        data = body[pos:pos + n]
        if len(data) < n:
            return None
        pos += n
        if code >> 6 in (20, 36) and len(data) > 7:
            head = 8 if data[2] == 3 else 7
            try:
                out.append((code >> 6, data[:head], zlib.decompress(data[head:])))
                sizes.append(n - head)
                continue
            except zlib.error:
                pass
        out.append((code >> 6, data))
    return out, sizes


def same(x, y):
    """Whether two movies (header, body, stored size) show the same; the
    second's compressed body and bitmaps no larger: "DIFFERS", "LARGER" or
    None."""
    if x[:2] == y[:2]:
        return "LARGER" if x[0][:1] == b"C" and y[2] > x[2] else None
    # The length in the header follows the bitmaps' compressed sizes.
    if x[0][:4] != y[0][:4] or any(int.from_bytes(m[0][4:8], "little") != 8 + len(m[1]) for m in (x, y)):
        return "DIFFERS"
    tx, ty = tags(x[1]), tags(y[1])
    if tx is None or ty is None or tx[0] != ty[0]:
        return "DIFFERS"
    if any(b > a for a, b in zip(tx[1], ty[1])) or (x[0][:1] == b"C" and y[2] > x[2]):
        return "LARGER"
    return None


for line in open(sys.argv[1]):
    before, after, label = line.rstrip("\n").split("\t", 2)
    a = open(before, "rb").read()
    b = open(after, "rb").read()
    if a == b:
        continue
    ma, mb = movies(a), movies(b)
    if ma is None or mb is None or len(ma) != len(mb):
        print("DIFFERS (%s" % label)
        continue
    found = [r for r in (same(x, y) for x, y in zip(ma, mb)) if r]
    if found:
        print("%s (%s" % ("DIFFERS" if "DIFFERS" in found else "LARGER", label))
EOF
}

differ=0
movies=0
compared=0
n=0
skipped=0
pairs=$work/pairs.txt
: >"$pairs"
while IFS=$'\t' read -r compiler dir script args; do
  n=$((n + 1))
  if [[ -z ${both[$compiler]:-} ]]; then
    skipped=$((skipped + 1))
    continue
  fi
  compared=$((compared + 1))
  [[ -f $work/after/$n.swf ]] && movies=$((movies + 1))
  run="$compiler ${args:+$(tr '\037' ' ' <<<"$args") }$script (in $dir)"
  for what in swf out err status piped pipederr pipedstatus; do
    a=$work/before/$n.$what
    b=$work/after/$n.$what
    if [[ -e $a || -e $b ]]; then
      if [[ $inflated -eq 1 && -e $a && -e $b && ($what == swf || $what == piped) ]]; then
        printf '%s\t%s\t%s): %s\n' "$a" "$b" "$what" "$run" >>"$pairs"
      elif ! { [[ -e $a && -e $b ]] && cmp -s "$a" "$b"; }; then
        echo "DIFFERS ($what): $run"
        differ=$((differ + 1))
      fi
    fi
  done
done <"$list"
if [[ -s $pairs ]]; then
  found=$(compare_inflated "$pairs")
  if [[ -n $found ]]; then
    echo "$found"
    differ=$((differ + $(wc -l <<<"$found")))
  fi
fi

note=""
[[ $skipped -gt 0 ]] && note=" ($skipped cases left out: their program is not on both sides)"
if [[ $differ -eq 0 ]]; then
  if [[ $inflated -eq 1 ]]; then
    echo "identical: $compared scripts, $movies movies, every movie inflated, message and exit status the same, no compressed movie larger$note"
  else
    echo "identical: $compared scripts, $movies movies, every movie, message and exit status the same$note"
  fi
  exit 0
fi
echo "$differ differences$note"
exit 1
