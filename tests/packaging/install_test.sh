#!/usr/bin/env bash
# install_test.sh MODE BUILD BINDIR LIBRARYDIR DATADIR SHAREDIR MANDIR BRANDING
#   MODE install: the tree "cmake --install" makes below /usr in a temporary DESTDIR;
#   MODE package: the Debian package cpack makes, unpacked into a temporary root.
# Checks the layout, the desktop entry, icons, file types, metadata and manual pages, then runs
# the installed programs with a bare environment from outside the build tree: they must find
# their resource libraries and data in the installed tree, and keep the user's files in the
# user's folders. BRANDING is a branding library with a settings key of its own.
set -uo pipefail

mode=$1 build=$(cd "$2" && pwd) bindir=$3 libdir=$4 datadir=$5 sharedir=$6 mandir=$7 branding=$8
app=com.varno.Orvanta
programs="orvanta orvanta-cli varno-cutter-sim"
sizes="16 22 24 32 48 64 128 256"

tmp=$(mktemp -d)
sim_pid=""
cleanup() {
    if [ -n "$sim_pid" ]; then kill "$sim_pid" 2>/dev/null; wait "$sim_pid" 2>/dev/null; fi
    rm -rf "$tmp"
}
trap cleanup EXIT

passed=0 failed=0
fail() { echo "FAIL: $*"; failed=$((failed + 1)); }
check() {
    local what=$1; shift
    if "$@"; then passed=$((passed + 1)); else fail "$what"; fi
}
finish() {
    echo "$passed passed, $failed failed"
    [ "$failed" -eq 0 ]
    exit
}
# Runs a command, showing its output only when it fails.
quietly() {
    local out
    out=$("$@" 2>&1) && return 0
    echo "$out"
    return 1
}
die() { echo "FAIL: $*"; echo "$passed passed, $((failed + 1)) failed"; exit 1; }

root=$tmp/root
usr=$root/usr

# --- Make the tree ----------------------------------------------------------------------------
case $mode in
install)
    DESTDIR=$root cmake --install "$build" --prefix /usr >"$tmp/install.log" 2>&1 \
        || { cat "$tmp/install.log"; die "cmake --install failed"; }
    ;;
package)
    (cd "$build" && cpack -G DEB -B "$tmp/package") >"$tmp/cpack.log" 2>&1 \
        || { cat "$tmp/cpack.log"; die "cpack -G DEB failed"; }
    deb=$(ls "$tmp"/package/*.deb 2>/dev/null | head -n 1)
    [ -n "$deb" ] || die "cpack made no .deb"
    dpkg-deb -x "$deb" "$root" || die "dpkg-deb -x $deb failed"
    ;;
*)
    die "unknown mode $mode"
    ;;
esac

# --- The package itself -----------------------------------------------------------------------
if [ "$mode" = package ]; then
    check "package name" [ "$(dpkg-deb -f "$deb" Package)" = orvanta ]
    depends=$(dpkg-deb -f "$deb" Depends)
    echo "Depends: $depends"
    for lib in libc6 libqt6core6 libqt6gui6 libqt6widgets6 libqt6serialport6; do
        check "the package depends on $lib (from dpkg-shlibdeps)" grep -q "\b$lib\b" <<<"$depends"
    done
    check "the package has a description" [ -n "$(dpkg-deb -f "$deb" Description | sed -n 2p)" ]
    # Only what the package must hold: below /usr, nothing of a build or a test.
    dpkg-deb -c "$deb" | awk '{print $NF}' >"$tmp/contents"
    check "every file of the package lies below /usr" \
        bash -c '! grep -v -e "^\./$" -e "^\./usr/" "$1"' _ "$tmp/contents"
    check "no build or test files in the package" \
        bash -c '! grep -E -e "/usr/local/" -e "_tests$" -e "testlib" -e "CMake" -e "\.a$" "$1"' _ "$tmp/contents"
    # The triggers of the desktop, icon and file-type databases do the work: no scripts.
    check "no maintainer scripts" \
        bash -c '[ "$(dpkg-deb --ctrl-tarfile "$1" | tar -t | grep -v -x -e "./" -e "./control" -e "./md5sums")" = "" ]' _ "$deb"
fi

# --- Layout -----------------------------------------------------------------------------------
check "the programs, and only they, in $bindir" \
    [ "$(ls "$usr/$bindir" | tr '\n' ' ')" = "$(tr ' ' '\n' <<<"$programs" | sort | tr '\n' ' ')" ]
for p in $programs; do
    check "$p is executable" [ -x "$usr/$bindir/$p" ]
done
for lib in CompanyInfo menu_e menu_g MenuItemKeys VarnoMenu_Eng; do
    check "resource library $lib in the private folder $libdir" [ -f "$usr/$libdir/$lib.rcc" ]
done
check "no resource library outside the private folder" \
    [ -z "$(find "$root" -name '*.rcc' ! -path "$usr/$libdir/*")" ]
check "no test resource library installed" [ -z "$(find "$root" -name 'testlib*')" ]
check "virtual cutter profiles in the data folder" [ -f "$usr/$datadir/profiles/current.json" ]
# The installed programs find their libraries themselves, never through the build tree.
for p in $programs; do
    check "$p has no search path into the build tree" \
        bash -c '! readelf -d "$1" | grep -E "R(UN)?PATH" | grep -q -F "$2"' _ "$usr/$bindir/$p" "$build"
done
# Debugging information records where the objects were compiled; nothing else may.
names_build_tree() {
    local file
    while IFS= read -r file; do
        if [ "$(head -c 4 "$file")" = $'\x7fELF' ]; then
            objcopy --strip-debug "$file" "$tmp/stripped" && grep -q -F "$build" "$tmp/stripped" || continue
        fi
        echo "$file names the build tree"
    done < <(grep -r -l -F "$build" "$root")
}
check "no file of the tree names the build tree" [ -z "$(names_build_tree)" ]

# --- Desktop entry, icons, file types, metadata -----------------------------------------------
desktop=$usr/$sharedir/applications/$app.desktop
check "desktop entry validates" quietly desktop-file-validate "$desktop"
exec_program=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")
check "the desktop entry starts an installed program ($exec_program)" [ -x "$usr/$bindir/$exec_program" ]
check "the desktop entry hands files over (%F)" grep -q '^Exec=.* %F$' "$desktop"
check "the desktop entry names the installed icon" grep -q -x "Icon=$app" "$desktop"

png_size() { # width x height of a PNG file, from its header
    local w h
    read -r w h < <(od -An -t u1 -j 16 -N 8 "$1" | awk '{print $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8}')
    echo "${w}x${h}"
}
icons=$usr/$sharedir/icons/hicolor
for s in $sizes; do
    icon=$icons/${s}x${s}/apps/$app.png
    if [ -f "$icon" ]; then
        check "icon ${s}x${s} has that size" [ "$(png_size "$icon")" = "${s}x${s}" ]
    else
        fail "icon ${s}x${s} is missing"
    fi
done
check "scalable icon" grep -q "<svg" "$icons/scalable/apps/$app.svg"

check "metainfo validates" quietly appstreamcli validate --no-net --no-color "$usr/$sharedir/metainfo/$app.metainfo.xml"

# The file types as the desktop's database compiles them.
mkdir -p "$tmp/mime/packages"
cp "$usr/$sharedir/mime/packages/$app.xml" "$tmp/mime/packages/"
check "file types compile" quietly update-mime-database "$tmp/mime"
for glob in dmp:application/x-varno-dmpl hgl:application/x-varno-hpgl hpg:application/x-varno-hpgl \
    plt:application/x-varno-hpgl mne:application/x-varno-menu-settings; do
    check "*.${glob%%:*} is ${glob#*:}" grep -q -x "50:${glob#*:}:\*\.${glob%%:*}" "$tmp/mime/globs2"
done
for type in $(sed -n 's/^MimeType=//p' "$desktop" | tr ';' ' '); do
    check "the desktop entry's type $type is defined" grep -q "<mime-type type=\"$type\">" "$tmp/mime/packages/$app.xml"
done

# --- Manual pages -----------------------------------------------------------------------------
for page in $programs; do
    file=$usr/$mandir/man1/$page.1.gz
    if [ -f "$file" ]; then
        man --warnings -E ascii -l "$file" >"$tmp/$page.txt" 2>"$tmp/$page.warnings"
        check "man $page renders" [ $? -eq 0 ]
        check "man $page renders without warnings" [ ! -s "$tmp/$page.warnings" ]
        [ -s "$tmp/$page.warnings" ] && cat "$tmp/$page.warnings"
    else
        fail "manual page $page(1) is missing"
    fi
done
check "the copyright notice is where Debian keeps it" grep -q "^Copyright: " "$usr/$sharedir/doc/orvanta/copyright"
check "orvanta(1) names the installed private folder" grep -q -F "/usr/$libdir" "$tmp/orvanta.txt"

# --- Run from the installed tree --------------------------------------------------------------
home=$tmp/home
mkdir -p "$home/config" "$home/data" "$home/runtime" "$home/settings"
chmod 700 "$home/runtime"
# A bare environment: no search path into the build tree; the sanitizers' settings stay.
run() {
    (cd "$home" && env -i PATH=/usr/bin:/bin HOME="$home" LANG=C.UTF-8 \
        XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" XDG_RUNTIME_DIR="$home/runtime" \
        ORVANTA_CONFIG_DIR="$home/settings" QT_QPA_PLATFORM=offscreen \
        ${ASAN_OPTIONS:+ASAN_OPTIONS="$ASAN_OPTIONS"} ${LSAN_OPTIONS:+LSAN_OPTIONS="$LSAN_OPTIONS"} \
        ${UBSAN_OPTIONS:+UBSAN_OPTIONS="$UBSAN_OPTIONS"} "$@")
}
cli=$usr/$bindir/orvanta-cli

run "$cli" --help >"$tmp/help.txt" 2>&1
check "orvanta-cli --help runs" [ $? -eq 0 ]
check "orvanta-cli --help prints the usage" grep -q "^Usage: orvanta-cli" "$tmp/help.txt"
if [ -f "$tmp/orvanta-cli.txt" ]; then
    for option in $(grep -o -E -- '--[a-z][a-z-]*' "$tmp/help.txt" | sort -u); do
        check "orvanta-cli(1) documents $option" grep -q -F -- "$option" "$tmp/orvanta-cli.txt"
    done
    for command in $(sed -n '/^Commands:/,/^$/s/^  \([a-z][a-z-]*\).*/\1/p' "$tmp/help.txt"); do
        check "orvanta-cli(1) documents the command $command" grep -q -E "^ {7}$command( |$)" "$tmp/orvanta-cli.txt"
    done
fi

# The virtual cutter, with its profile from the installed data folder.
mkfifo "$tmp/sim.out"
run "$usr/$bindir/varno-cutter-sim" --profile current >"$tmp/sim.out" 2>"$tmp/sim.err" &
sim_pid=$!
exec 3<"$tmp/sim.out"
pty=""
read -r -t 60 pty <&3
if [ -z "$pty" ]; then
    cat "$tmp/sim.err"
    fail "the installed virtual cutter did not start"
else
    passed=$((passed + 1))
    run "$cli" --quiet --port "$pty" --baud 9600 identify >"$tmp/identify.txt" 2>&1
    check "orvanta-cli identify works from the installed tree" [ $? -eq 0 ]
    check "orvanta-cli identify names the model" grep -q "^model=." "$tmp/identify.txt"
    # Item names in the cutter's own keys come from the item key library.
    run "$cli" --quiet --port "$pty" --baud 9600 menu >"$tmp/menu.txt" 2>&1
    check "orvanta-cli menu works from the installed tree" [ $? -eq 0 ]
    check "orvanta-cli menu lists items by their keys" grep -q -E "^VELOCITY=[0-9]" "$tmp/menu.txt"

    # The settings key comes from the branding library: with one of another key, the port
    # stored under that key is used. Without the library found, no port would be known.
    printf '[ComPort1]\nPort=%s\nBaudRate=9600\n' "$pty" >"$home/settings/branded.ini"
    mkdir -p "$home/settings/Software/Varno"
    mv "$home/settings/branded.ini" "$home/settings/Software/Varno/OrvantaPackaged.ini"
    run "$cli" --quiet identify >"$tmp/unbranded.txt" 2>&1
    check "without a port stored under the program's own key, orvanta-cli opens nothing" [ $? -eq 3 ]
    cp "$usr/$libdir/CompanyInfo.rcc" "$tmp/CompanyInfo.rcc"
    cp "$branding" "$usr/$libdir/CompanyInfo.rcc"
    run "$cli" --quiet identify >"$tmp/branded.txt" 2>&1
    status=$?
    check "orvanta-cli reads the branding library of the installed tree (status $status)" [ $status -eq 0 ]
    [ $status -eq 0 ] || cat "$tmp/branded.txt"
    cp "$tmp/CompanyInfo.rcc" "$usr/$libdir/CompanyInfo.rcc"
    rm "$home/settings/Software/Varno/OrvantaPackaged.ini"
fi

# The program itself: the splash needs the branding library's logo; the queue folder goes to
# the user's data folder, not beside the program, even though that folder could be written.
ls -A "$usr/$bindir" >"$tmp/bin.before"
run env ORVANTA_QUIT_AFTER_MS=1500 timeout -k 10 60 "$usr/$bindir/orvanta" >"$tmp/orvanta.log" 2>&1
status=$?
check "orvanta starts from the installed tree and quits (status $status)" [ $status -eq 0 ]
[ $status -eq 0 ] || cat "$tmp/orvanta.log"
check "orvanta made its queue folder in the user's data folder" [ -d "$home/data/Orvanta/Queue" ]
ls -A "$usr/$bindir" >"$tmp/bin.after"
check "orvanta left nothing in its program folder" cmp -s "$tmp/bin.before" "$tmp/bin.after"
check "the menu folder stored is the user's data folder" \
    grep -q -x -F "MenuPath=$home/data/Orvanta/" "$home/settings/Software/Varno/Orvanta.ini"

finish
