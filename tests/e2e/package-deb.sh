#!/usr/bin/env bash
# Builds the .deb from a build tree, unpacks it with dpkg -x into a scratch root and runs what it
# installed there: both programs, the manual pages, the desktop entry and its icon.
#   tests/e2e/package-deb.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "package-deb: $*" >&2; exit 1; }

if ! (cd "$build" && cpack -G DEB -B "$scratch/pkg") >"$scratch/cpack.log" 2>&1; then
  cat "$scratch/cpack.log" >&2
  fail "cpack failed"
fi
deb=$(ls "$scratch"/pkg/quandrel_*.deb 2>/dev/null | head -n1)
[ -n "$deb" ] || fail "no quandrel_*.deb made"

# The package declares the libraries the programs link.
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libpq5 libcurl libxml2 libsqlite3 libc6; do
  grep -q "$lib" <<<"$depends" || fail "Depends lacks $lib: $depends"
done
[ "$(dpkg-deb -f "$deb" Package)" = quandrel ] || fail "package name"

# Packaged as Debian expects: lintian finds no error and no warning beyond those the package's
# overrides name and justify.
if ! lintian --fail-on error,warning --display-info --tag-display-limit 0 "$deb" >"$scratch/lintian.log" 2>&1; then
  cat "$scratch/lintian.log" >&2
  fail "lintian"
fi
# The binaries are built with the hardening flags (fortified functions, immediate binding).
if grep -E 'hardening-no-(bindnow|fortify-functions|relro|pie)' "$scratch/lintian.log" >&2; then
  fail "binaries built without the hardening flags"
fi

root=$scratch/root
dpkg -x "$deb" "$root"
for f in usr/bin/quandrel usr/bin/quandrel-rdf usr/share/man/man1/quandrel.1.gz \
         usr/share/man/man1/quandrel-rdf.1.gz usr/share/doc/quandrel/examples/library.ttl; do
  [ -e "$root/$f" ] || fail "missing $f"
done
if [ -e "$root/usr/share/applications/quandrel.desktop" ]; then
  grep -q '^Exec=quandrel$' "$root/usr/share/applications/quandrel.desktop" || fail "desktop entry Exec"
  grep -q '^Icon=quandrel$' "$root/usr/share/applications/quandrel.desktop" || fail "desktop entry Icon"
  [ -s "$root/usr/share/icons/hicolor/scalable/apps/quandrel.svg" ] || fail "missing icon"
fi

version=$("$root/usr/bin/quandrel" --version)
grep -q "^quandrel $(dpkg-deb -f "$deb" Version)" <<<"$version" || fail "quandrel --version: $version"

rows=$("$root/usr/bin/quandrel-rdf" "$root/usr/share/doc/quandrel/examples/library.ttl" \
       datamode=Relational class=schema:Book 2>/dev/null)
[ "$(wc -l <<<"$rows")" -eq 5 ] || fail "quandrel-rdf rows: $rows"
head -n1 <<<"$rows" | grep -q "^subject" || fail "quandrel-rdf header: $rows"

for page in quandrel quandrel-rdf; do
  text=$(MANWIDTH=100 man --warnings -l "$root/usr/share/man/man1/$page.1.gz" 2>"$scratch/man.err")
  [ ! -s "$scratch/man.err" ] || { cat "$scratch/man.err" >&2; fail "man $page: warnings"; }
  grep -q "EXIT STATUS" <<<"$text" || fail "man $page: no EXIT STATUS"
done
text=$(MANWIDTH=100 man -l "$root/usr/share/man/man1/quandrel.1.gz")
for word in source= table= datamode= class= loadtype= key= filter= recursive= errors= save_session= \
            session= workspace= dest_sql= logfile= postgres_server= postgres_password= DestFields \
            RdfClassType ErrorsToAllow PGPASSWORD FILES ENVIRONMENT; do
  grep -q -- "$word" <<<"$text" || fail "man quandrel does not mention $word"
done
echo "package-deb: $(basename "$deb") installs and runs"
