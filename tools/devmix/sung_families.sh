#!/bin/bash
# Renders songs sung by the soundfonts' own sampled voices alone, for the voice presence:
# voice programmes 52 Choir Aahs, 53 Voice Oohs, 54 Synth Voice, 85 Solo Vox (and 91
# Space Voice in the training songs of the soundfonts that name it), each in three
# manners (plain; with the soundfont's vibrato; vibrato with someone speaking over it),
# each its own seed (so its own key and tempo).
#   tools/devmix/sung_families.sh OUTDIR [JOBS] [WHICH]
# WHICH:
#   check  (default) one song per cell, seeds from 3001: FluidR3, sf_GMbank and OPL-3 are
#          the families settings may be chosen on; MuseScore General Lite and TimGM6mb
#          are held out (their set's own speaking voice too)
#          -> OUTDIR/<family>/p<programme>_<manner>/   (bv_sepeval --data OUTDIR/<family>)
#   train  two songs per cell of FluidR3, sf_GMbank and OPL-3 only, seeds from 4010
#          (step 10): songs the presence network learns sung voices from, never checked on
#          -> OUTDIR/sung_<family>/p<programme>_<manner>/song1_*, song2_*
#   fresh  one song per cell of MuseScore General Lite and TimGM6mb, seeds from 5001: a
#          held-out report never measured before
#          -> OUTDIR/<family>/p<programme>_<manner>/
#   third  the same as fresh with seeds from 6001: new songs of the held-out soundfonts
#          for a later choice, after fresh had been measured
#   fourth the same with seeds from 7001, after third had been measured
#   fifth  the same with seeds from 8001, after fourth had been measured
#   sixth  the same with seeds from 9001, after fifth had been measured
#   seventh the same with seeds from 10001, after sixth had been measured
#   eighth the same with seeds from 11001, after seventh had been measured
#   ninth  the same with seeds from 12001, after eighth had been measured
#   tenth  the same with seeds from 13001, after ninth had been measured
#   eleventh the same with seeds from 14001, after tenth had been measured
#   twelfth the same with seeds from 15001, after eleventh had been measured
#   thirteenth the same with seeds from 16001, before twelfth was measured
#   fourteenth the same with seeds from 17001, after thirteenth had been measured
#   fifteenth the same with seeds from 18001, after fourteenth had been measured
#   sixteenth the same with seeds from 19001, after fifteenth had been measured
#   seventeenth the same with seeds from 20001, after sixteenth had been measured
#   eighteenth the same with seeds from 21001, after seventeenth had been measured
#   nineteenth the same with seeds from 22001, after full had been measured
#   twentieth the same with seeds from 23001, after nineteenth had been measured
#   twentyfirst the same with seeds from 24001, twentysecond from 25001 and twentythird
#          from 26001, all three cut before the voice presence learned the estimates of
#          the mask and refining networks trained on sampled voices, measured after
#   twentyfourth the same with seeds from 27001, twentyfifth from 28001 and twentysixth
#          from 29001, cut after twentythird had been measured, to be measured once
#   voices four songs per cell of FluidR3, sf_GMbank (and 91 Space Voice) and OPL-3, sung under
#          speech only, each song's speaker drawn from espeak-ng's many variants, pitches and
#          speeds (devmix.py --voice-variety), seeds from 43010 (step 10): songs the voice
#          presence learns a sung voice under many speaking voices from, never checked on
#          -> OUTDIR/voices_<family>/p<programme>_varied/song1_* .. song4_*
#   twentyseventh the same with seeds from 31001, twentyeighth from 32001 and twentyninth
#          from 33001 (past full's seeds), cut before the voice presence learned songs sung
#          under many speaking voices, to be measured once after that choice
#   thirtieth the same with seeds from 34001, thirtyfirst from 35001 and thirtysecond from
#          36001, cut after twentyninth had been measured, to be measured once
#   thirtythird the same with seeds from 37001, thirtyfourth from 38001 and thirtyfifth from
#          39001, cut before the voice presence was trained on the estimates of the mask and
#          refining networks that learned plain-tone accompaniments, measured once after a
#          later choice
#   thirtysixth the same with seeds from 40001, thirtyseventh from 42001 and thirtyeighth
#          from 44001 (past the speakers' and the voices' seeds), cut after thirtyfifth had
#          been measured, to be measured once after a choice
#   speakers  the settings' soundfonts (FluidR3, sf_GMbank, OPL-3) sung under speech only, eight
#          rounds of one song per programme, seeds from 41001, each song spoken by each set's
#          speaking voice: espeak-ng (the one the networks learned from), Festival and flite
#          (devmix.py --speaker-set), the song otherwise the same
#          -> OUTDIR/<espeak|festival|flite>/round<1..8>/<family>/p<programme>_speech/
#   full   three songs per cell of MuseScore General in full (musescore-general-soundfont:
#          no network has heard it and no setting was chosen on it; the held-out Lite is
#          its smaller edition), seeds from 30001, cut after eighteenth had been measured
#          -> OUTDIR/musefull<1..3>/p<programme>_<manner>/
set -euo pipefail
# The held-out sets in the order they were cut: seeds from 5001, then 1000 on for each
# (skipping the blocks of full's 30001, the speakers' 41001 and the voices' 43010).
held_out=(fresh third fourth fifth sixth seventh eighth ninth tenth eleventh twelfth thirteenth fourteenth fifteenth sixteenth seventeenth eighteenth nineteenth twentieth twentyfirst twentysecond twentythird twentyfourth twentyfifth twentysixth twentyseventh twentyeighth twentyninth thirtieth thirtyfirst thirtysecond thirtythird thirtyfourth thirtyfifth thirtysixth thirtyseventh thirtyeighth)
which_names="check|train|voices|speakers|full|$(IFS='|'; echo "${held_out[*]}")"
[ $# -ge 1 ] || { echo "usage: $0 OUTDIR [JOBS] [$which_names]" >&2; exit 2; }
out=$1
jobs=${2:-4}
which=${3:-check}
here=$(cd "$(dirname "$0")" && pwd)

one() {   # FOLDER SONGS SET SOUNDFONT PROGRAMME MANNER SEED [SPEAKER_SET]
    local dst=$out/$1 tmp=$out/.tmp/${1//\//-} opts=()
    { [ -e "$dst/.done" ] || [ -e "$dst/mix.wav" ]; } && return 0
    [ "$6" = vib ] && opts=(--choir-vibrato)
    [ "$6" = speech ] && opts=(--choir-speech --choir-vibrato)
    [ "$6" = varied ] && opts=(--choir-speech --choir-vibrato --voice-variety)
    [ -n "${8:-}" ] && opts+=(--speaker-set "$8")
    rm -rf "$dst" "$tmp"
    mkdir -p "$tmp" "$(dirname "$dst")"
    /usr/bin/python3 "$here/devmix.py" --set "$3" --soundfont "$4" --kind choir --choir-program "$5" "${opts[@]}" \
        --out "$tmp" --songs "$2" --seconds 30 --seed "$7" > /dev/null
    if [ "$2" = 1 ]; then mv "$tmp"/song1_* "$dst"; else mv "$tmp" "$dst"; fi
    touch "$dst/.done"
    rm -rf "$tmp"
}
export -f one
export out here

sf2=/usr/share/sounds/sf2
# The soundfonts settings may be chosen on, rendered as the tuning set's songs.
choose_rows=("fluid tune $sf2/FluidR3_GM.sf2" "gmbank tune $sf2/sf_GMbank.sf2" "opl3 tune $sf2/OPL-3_FM_128M.sf2")

# Per song cell: the manners sung, and whether the soundfonts that name 91 Space Voice sing it too.
manners="plain vib speech" space_voice=
case $which in
check) seed=3000 step=1 songs=1 prefix= rows=("${choose_rows[@]}" "muse valid /usr/share/sounds/sf3/MuseScore_General_Lite.sf3"
       "timgm report $sf2/TimGM6mb.sf2") ;;
train) seed=4000 step=10 songs=2 prefix=sung_ rows=("${choose_rows[@]}") space_voice=1 ;;
voices) seed=43000 step=10 songs=4 prefix=voices_ rows=("${choose_rows[@]}") space_voice=1 manners=varied ;;
speakers) seed=41000 ;;
full) seed=30000 step=1 songs=1 prefix= rows=()
    for k in 1 2 3; do rows+=("musefull$k valid /usr/share/sounds/sf3/MuseScore_General_Full.sf3"); done ;;
*) seed=
    for i in "${!held_out[@]}"; do [ "${held_out[$i]}" = "$which" ] && seed=$((5000 + 1000 * i)); done
    [ -n "$seed" ] || { echo "$0: WHICH is one of ${which_names//|/, }" >&2; exit 2; }
    for taken in 30000 41000 43000; do   # past full's, the speakers' and the voices' seeds
        [ "$seed" -ge "$taken" ] && seed=$((seed + 1000))
    done
    step=1 songs=1 prefix= rows=("muse valid /usr/share/sounds/sf3/MuseScore_General_Lite.sf3"
       "timgm report $sf2/TimGM6mb.sf2") ;;
esac

cells() {   # one line of one's arguments per song
    if [ "$which" = speakers ]; then
        for round in 1 2 3 4 5 6 7 8; do
            for row in "${choose_rows[@]}"; do
                read -r family gen font <<< "$row"
                for prog in 52 53 54 85; do
                    seed=$((seed + 1))
                    for voice in "espeak tune" "festival valid" "flite report"; do
                        read -r speaker set <<< "$voice"
                        echo "$speaker/round$round/$family/p${prog}_speech 1 $gen $font $prog speech $seed $set"
                    done
                done
            done
        done
        return
    fi
    for row in "${rows[@]}"; do
        read -r family gen font <<< "$row"
        programmes="52 53 54 85"
        [ -n "$space_voice" ] && [ "$family" != opl3 ] && programmes="52 53 54 85 91"
        for prog in $programmes; do
            for manner in $manners; do
                seed=$((seed + step))
                echo "$prefix$family/p${prog}_$manner $songs $gen $font $prog $manner $seed"
            done
        done
    done
}

cells | xargs -P "$jobs" -L 1 bash -c 'one "$@"' _
rm -rf "$out/.tmp"
