#!/usr/bin/env bash
# zlib and libpng built for WebAssembly from Debian's own source packages:
# what the headless machine needs under node to write its screen dumps and
# recordings exactly as the native one does. Fetched through apt with a
# source list of its own, so the system's apt configuration is left alone.
#   tests/web/wasm_libraries.sh OUT   leaves OUT/include and OUT/lib
set -euo pipefail
out=$(realpath -m "$1")
[ -f "$out/lib/libz.a" ] && [ -f "$out/lib/libpng16.a" ] && exit 0

work=$out/work
rm -rf "$work"
mkdir -p "$work/lists/partial" "$out/include" "$out/lib"
cat >"$work/debian-src.sources" <<'LIST'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
LIST
apt=(apt-get -qq -o "Dir::Etc::SourceList=$work/debian-src.sources" -o Dir::Etc::SourceParts=/dev/null
     -o "Dir::State::Lists=$work/lists" -o Debug::NoLocking=1 -o APT::Sandbox::User=root)
"${apt[@]}" update
(cd "$work" && "${apt[@]}" source zlib libpng1.6 >/dev/null 2>&1)

flags=(-O2)
zlib=$(find "$work" -maxdepth 1 -type d -name 'zlib-*' | head -n1)
(cd "$zlib" && emcc "${flags[@]}" -DZ_HAVE_UNISTD_H -c adler32.c compress.c crc32.c deflate.c gzclose.c gzlib.c gzread.c \
   gzwrite.c infback.c inffast.c inflate.c inftrees.c trees.c uncompr.c zutil.c &&
 emar rcs "$out/lib/libz.a" ./*.o && cp zlib.h zconf.h "$out/include/")

png=$(find "$work" -maxdepth 1 -type d -name 'libpng*' | head -n1)
(cd "$png" && cp scripts/pnglibconf.h.prebuilt pnglibconf.h &&
 emcc "${flags[@]}" -I"$out/include" -c png.c pngerror.c pngget.c pngmem.c pngpread.c pngread.c pngrio.c \
   pngrtran.c pngrutil.c pngset.c pngtrans.c pngwio.c pngwrite.c pngwtran.c pngwutil.c &&
 emar rcs "$out/lib/libpng16.a" ./*.o && cp png.h pngconf.h pnglibconf.h "$out/include/")
rm -rf "$work"
