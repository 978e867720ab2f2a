#!/bin/bash
# Renders the sung-voice families the voice presence is checked on: one 30-second song
# per soundfont, voice programme (52 Choir Aahs, 53 Voice Oohs, 54 Synth Voice, 85 Solo
# Vox) and manner (plain; with vibrato; with vibrato and someone speaking over it), each
# its own seed (so its own key and tempo), the soundfont's own voice singing alone.
# FluidR3, sf_GMbank and OPL-3 are the families settings may be chosen on; MuseScore
# General Lite and TimGM6mb are held out (their set's own speaking voice too).
#   tools/devmix/sung_families.sh OUTDIR [JOBS]   ->  OUTDIR/<family>/p<programme>_<manner>/
#   bv_sepeval --data OUTDIR/<family>
set -euo pipefail
[ $# -ge 1 ] || { echo "usage: $0 OUTDIR [JOBS]" >&2; exit 2; }
out=$1
jobs=${2:-4}
here=$(cd "$(dirname "$0")" && pwd)

one() {   # FAMILY SET SOUNDFONT PROGRAMME MANNER SEED
    local dst=$out/$1/p$4_$5 tmp=$out/.tmp/$1-$4-$5 opts=()
    [ -e "$dst/mix.wav" ] && return 0
    [ "$5" = vib ] && opts=(--choir-vibrato)
    [ "$5" = speech ] && opts=(--choir-speech --choir-vibrato)
    mkdir -p "$out/$1" "$tmp"
    /usr/bin/python3 "$here/devmix.py" --set "$2" --soundfont "$3" --kind choir --choir-program "$4" "${opts[@]}" \
        --out "$tmp" --songs 1 --seconds 30 --seed "$6" > /dev/null
    mv "$tmp"/song1_* "$dst"
    rm -rf "$tmp"
}
export -f one
export out here

seed=3000
for row in "fluid tune /usr/share/sounds/sf2/FluidR3_GM.sf2" "gmbank tune /usr/share/sounds/sf2/sf_GMbank.sf2" \
           "opl3 tune /usr/share/sounds/sf2/OPL-3_FM_128M.sf2" "muse valid /usr/share/sounds/sf3/MuseScore_General_Lite.sf3" \
           "timgm report /usr/share/sounds/sf2/TimGM6mb.sf2"; do
    for prog in 52 53 54 85; do
        for manner in plain vib speech; do
            seed=$((seed + 1))
            echo "$row $prog $manner $seed"
        done
    done
done | xargs -P "$jobs" -L 1 bash -c 'one "$@"' _
rm -rf "$out/.tmp"
