#!/bin/bash
# Builds a folder of instrumental recordings for `bv_sepeval --leak` from the game
# soundtracks that Debian packages ship (a developer step, not part of the build or the
# tests: the packages are large). The packages are split in two sets once and for all:
#   choose  - drascula-music, planetblupi-music-ogg, asc-music: settings and training
#             may be chosen on these
#   report  - warzone2100-music, hyperrogue-music, singularity-music: only measured,
#             never tuned on
#   train   - wesnoth-1.16-music, ufoai-music, nexuiz-music, extremetuxracer-data,
#             hedgewars-data, supertux-data: more instrumentals to train on
#             (orchestral, electronic, rock, light and chiptune pieces), beside the
#             choose set; Wesnoth's "nunc_dimittis" (a choir), its "silence" and
#             SuperTux's "voc-" tracks are left out
#   fresh   - fb-music-high, xblast-tnt-musics: a second report, never tuned on (added
#             after the report set had been measured for several choices); Frozen-Bubble's
#             module and XBlast's raw tracks (8-bit unsigned, one channel, 22.05 kHz)
#   third   - colobot-common-sounds, fillets-ng-data, pushover-data: a third report,
#             never tuned on (added after the fresh set had been measured once)
#   train2  - warmux-data (in-game music), pingus-data (tracker modules): more
#             instrumentals to train on, added with the fourth set
#   fourth  - btanks-data, xmoto-data: a fourth report, never tuned on (added after the
#             third set had been measured once)
#   fifth   - freedroidrpg-data, openclonk-data: a fifth report, never tuned on (added
#             after the fourth set had been measured once)
#   sixth   - blobwars-data, neverball-data: a sixth report, never tuned on (added after
#             the fifth set had been measured once)
#   seventh - supertuxkart-data (its faster variants of a track left out), ri-li-data
#             (tracker modules): a seventh report, never tuned on (added after the sixth
#             set had been measured once)
#   eighth  - megaglest-data (its menu's and factions' music): an eighth report, never
#             tuned on (added after the seventh set had been measured once)
#   ninth   - zaz-data, tecnoballz-data (tracker modules), holotz-castle-data (its title
#             and credits themes, one channel, 22.05 kHz): a ninth report, never tuned
#             on (added after the eighth set had been measured once)
#   tenth   - widelands-data (its music), scorched3d-data (its three mixed loops): a tenth
#             report, never tuned on (added after the ninth set had been measured once)
#   eleventh - lincity-ng-data, solarwolf (its music), pathological, funnyboat (its one
#             music track): an eleventh report, never tuned on (added after the tenth set
#             had been measured once)
#   twelfth - bomberclone-data (its six tracker modules): a twelfth report, never tuned on
#             (added after the eleventh set had been measured once)
#   thirteenth - njam-data and ceferino-data (tracker modules), pangzero (its one music
#             track): a thirteenth report, never tuned on (added before the twelfth set
#             was measured)
#   fourteenth - pachi-data (its five tracker modules), criticalmass-data (its one module),
#             abe-data (its two music tracks): a fourteenth report, never tuned on (added
#             after the thirteenth set had been measured once)
#   fifteenth - naev-data (its music), freedink-data (its five recorded pieces: Gounod's
#             "Ave Maria" on a cello, a Mendelssohn violin concerto, the Blue Danube, two
#             rendered tunes): a fifteenth report, never tuned on (added after the
#             fourteenth set had been measured once)
#   sixteenth - flare-game (eight of its fantasy themes), powermanga-data (its three
#             music tracks): a sixteenth report, never tuned on (added after the fifteenth
#             set had been measured once)
#   seventeenth - torus-trooper-data, gunroar-data, mu-cade-data (four electronic tracks
#             each): a seventeenth report, never tuned on (added after the sixteenth set
#             had been measured once)
#   eighteenth - starfighter-data (six of its eleven tracks), enigma-data (six of its nine
#             game and menu tunes): an eighteenth report, never tuned on (added after the
#             seventeenth set had been measured once)
#   nineteenth - caveexpress-data and gigalomania-data (their two tracks of a minute and
#             more each, not the short jingles), a7xpg-data (its three), tuxfootball (its
#             title music), alienblaster-data (its intro and "play on" tunes),
#             freeorion-data (its one music track): a nineteenth report, never tuned on
#             (added after MuseScore General in full had been measured once)
#   twentieth - glob2-data (its three game themes, not the short intro and menu),
#             lordsawar-data (four of its five pieces of fifty seconds and more),
#             ironseed-data and biniax2-data (tracker modules), tuxmath-data (its three
#             recorded songs): a twentieth report, never tuned on (added after the
#             nineteenth set had been measured once)
#   twentyfirst - titanion-data, parsec47-data, rrootage-data and tumiki-fighters-data (their
#             music tracks), lugaru-data (its five music tracks): a twenty-first report,
#             measured once after the choice it was cut for (added before the voice
#             presence was trained on the estimates of the mask and refining networks that
#             learned sampled voices)
#   twentysecond - mrrescue (five of its music tracks, one channel), seahorse-adventures
#             (its four level and title themes of 45 seconds and more), pinball-data (its
#             two tables' themes and the intro, one channel, 22.05 kHz), open-invaders-data
#             (its four tracker modules), teeworlds-data (its menu music): a twenty-second
#             report, measured once with the settings shipped (added after the twenty-first
#             set had been measured once)
#   twentythird - freecol (its six pieces of music), chromium-bsu-data (its game and menu
#             music): a twenty-third report, measured once after the choice it was cut for
#             (added before the voice presence was trained on the estimates of the mask and
#             refining networks that learned plain-tone accompaniments)
#   twentyfourth - amoebax-data (its eight background, menu and training themes; its short
#             "Congratulations" jingle left out), tuxtype-data (its two music pieces and three
#             tracker modules; "tuxi", a longer piece, left out): a twenty-fourth report,
#             to be measured once after a choice (added after the twenty-third set had been
#             measured once)
# Each track is cut to its first 60 seconds, 44.1 kHz, at most two channels, 16-bit WAV;
# the tracks are spread evenly over each package's sorted list.
#
#   apt-get install drascula-music planetblupi-music-ogg asc-music \
#                   warzone2100-music hyperrogue-music singularity-music
#   bench/separation/leak_set.sh choose /tmp/leak-choose
#   (for the train set: apt-get install wesnoth-1.16-music ufoai-music nexuiz-music
#    extremetuxracer-data hedgewars-data supertux-data; unzip is needed for the .pk3
#    archives)
#   (for the fresh set: apt-get install fb-music-high xblast-tnt-musics)
#   (for the third set: apt-get install colobot-common-sounds fillets-ng-data pushover-data)
#   (for train2 and fourth: apt-get install warmux-data pingus-data btanks-data xmoto-data)
#   (for the fifth set: apt-get install freedroidrpg-data openclonk-data)
#   (for the sixth set: apt-get install blobwars-data neverball-data)
#   (for the seventh set: apt-get install supertuxkart-data ri-li-data)
#   (for the eighth set: apt-get install megaglest-data)
#   (for the ninth set: apt-get install zaz-data tecnoballz-data holotz-castle-data)
#   (for the tenth set: apt-get install widelands-data scorched3d-data)
#   (for the eleventh set: apt-get install lincity-ng-data solarwolf pathological funnyboat)
#   (for the twelfth set: apt-get install bomberclone-data)
#   (for the thirteenth set: apt-get install njam-data ceferino-data pangzero)
#   (for the fourteenth set: apt-get install pachi-data criticalmass-data abe-data)
#   (for the fifteenth set: apt-get install naev-data freedink-data)
#   (for the sixteenth set: apt-get install flare-game powermanga-data)
#   (for the seventeenth set: apt-get install torus-trooper-data gunroar-data mu-cade-data)
#   (for the eighteenth set: apt-get install starfighter-data enigma-data)
#   (for the nineteenth set: apt-get install caveexpress-data gigalomania-data a7xpg-data
#    tuxfootball alienblaster-data freeorion-data)
#   (for the twentieth set: apt-get install glob2-data lordsawar-data ironseed-data
#    biniax2-data tuxmath-data)
#   (for the twenty-first set: apt-get install titanion-data parsec47-data rrootage-data
#    tumiki-fighters-data lugaru-data)
#   (for the twenty-second set: apt-get install mrrescue seahorse-adventures pinball-data
#    open-invaders-data teeworlds-data; unzip is needed for mrrescue's .love archive)
#   (for the twenty-third set: apt-get install freecol chromium-bsu-data)
#   (for the twenty-fourth set: apt-get install amoebax-data tuxtype-data)
#   bv_sepeval --leak /tmp/leak-choose
set -euo pipefail

usage() { echo "usage: $0 choose|report|train|fresh|third|train2|fourth|fifth|sixth|seventh|eighth|ninth|tenth|eleventh|twelfth|thirteenth|fourteenth|fifteenth|sixteenth|seventeenth|eighteenth|nineteenth|twentieth|twentyfirst|twentysecond|twentythird|twentyfourth OUTDIR" >&2; exit 2; }
[ $# -eq 2 ] || usage
set_name=$1
out=$2

# pick PREFIX COUNT FILES...: COUNT files spread evenly over the sorted FILES.
pick() {
    local prefix=$1 count=$2
    shift 2
    local files
    mapfile -t files < <(printf '%s\n' "$@" | sort)
    local n=${#files[@]}
    if [ "$n" -eq 0 ]; then
        echo "$0: no tracks for $prefix (is its package installed?)" >&2
        exit 1
    fi
    [ "$count" -le "$n" ] || count=$n
    for ((i = 0; i < count; i++)); do
        local src=${files[$(( (2 * i + 1) * n / (2 * count) ))]}
        local name
        name=$(basename "$src")
        name=${name%.*}
        name=${name//[^A-Za-z0-9_-]/_}
        local dst="$out/${prefix}_${name}.wav"
        [ -e "$dst" ] && continue
        ffmpeg -nostdin -loglevel error -i "$src" -t 60 -ar 44100 -ac "$(channels "$src")" -c:a pcm_s16le "$dst"
    done
}

channels() {
    local c
    c=$(ffprobe -v error -select_streams a:0 -show_entries stream=channels -of csv=p=0 "$1" | head -n 1 | cut -d, -f1)
    [ "$c" -ge 2 ] && echo 2 || echo 1
}

mkdir -p "$out"
case $set_name in
choose)
    pick drascula 6 /usr/share/scummvm/drascula/audio/*.ogg
    pick planetblupi 5 /usr/share/planetblupi/music/*.ogg
    pick asc 3 /usr/share/games/asc/music/*.mp3
    ;;
report)
    pick warzone2100 5 /usr/share/games/warzone2100/music/albums/*/*.opus
    pick hyperrogue 5 /usr/share/hyperrogue/music/*.ogg
    pick singularity 4 /usr/share/games/singularity/music/*.ogg
    ;;
train)
    pick wesnoth 12 $(ls /usr/share/games/wesnoth/1.16/data/core/music/*.ogg | grep -v -e nunc_dimittis -e /silence.ogg)
    src="$out/.archives"
    mkdir -p "$src/ufoai" "$src/nexuiz"
    unzip -o -q /usr/share/games/ufoai/base/0music.pk3 'music/*' -d "$src/ufoai"
    unzip -o -q /usr/share/games/nexuiz/data/music.pk3 'sound/cdtracks/*' -d "$src/nexuiz"
    pick ufoai 12 "$src"/ufoai/music/*.ogg
    pick nexuiz 10 "$src"/nexuiz/sound/cdtracks/*.ogg
    rm -r "$src"
    pick etr 8 /usr/share/games/etr/music/*.ogg
    pick hedgewars 10 /usr/share/games/hedgewars/Data/Music/*.ogg
    pick supertux 10 $(ls /usr/share/games/supertux2/music/*/*.ogg | grep -v /voc-)
    ;;
fresh)
    pick frozenbubble 1 /usr/share/games/frozen-bubble/snd/frozen-mainzik-2p.xm
    for src in /usr/share/games/xblast-tnt/sounds/xbsng*.raw; do
        dst="$out/xblast_$(basename "$src" .raw).wav"
        [ -e "$dst" ] || ffmpeg -nostdin -loglevel error -f u8 -ar 22050 -ac 1 -i "$src" -t 60 -ar 44100 -c:a pcm_s16le "$dst"
    done
    ;;
third)
    pick colobot 5 /usr/share/games/colobot/music/*.ogg
    pick fillets 5 /usr/share/games/fillets-ng/music/*.ogg
    pick pushover 4 /usr/share/pushover/themes/*.ogg
    ;;
train2)
    pick warmux 10 /usr/share/games/warmux/music/ingame/*.ogg
    pick pingus 10 /usr/share/games/pingus/data/music/*.it /usr/share/games/pingus/data/music/*.s3m
    ;;
fourth)
    pick btanks 5 /usr/share/games/btanks/data/tunes/*.ogg
    pick xmoto 5 /usr/share/games/xmoto/Textures/Musics/*.ogg
    ;;
fifth)
    pick freedroid 5 /usr/share/freedroidrpg/data/sound/music/*.ogg
    pick openclonk 5 /usr/share/games/openclonk/Music.ocg/*.ogg
    ;;
sixth)
    pick blobwars 5 $(ls /usr/share/games/blobwars/music/* | grep -v '\.tags$')
    pick neverball 5 /usr/share/games/neverball/bgm/*.ogg
    ;;
seventh)
    pick supertuxkart 8 $(ls /usr/share/games/supertuxkart/data/music/*.ogg | grep -v -e '_fast\.ogg$' -e '_f\.ogg$')
    pick rili 3 /usr/share/games/ri-li/Ri-li/Sounds/*.xm /usr/share/games/ri-li/Ri-li/Sounds/*.mod
    ;;
eighth)
    pick megaglest 9 /usr/share/games/megaglest/data/core/menu/music/*.ogg \
        /usr/share/games/megaglest/techs/megapack/factions/*/music/*.ogg
    ;;
ninth)
    pick zaz 4 /usr/share/games/zaz/mus*.ogg
    pick tecnoballz 5 /usr/share/games/tecnoballz/musics/*.mod
    pick holotz 2 /usr/share/games/holotz-castle/game/sound/HCMainTitle.wav \
        /usr/share/games/holotz-castle/game/sound/HCCredits.wav
    ;;
tenth)
    pick widelands 8 /usr/share/games/widelands/data/music/*.ogg
    pick scorched3d 3 /usr/share/games/scorched3d/data/globalmods/none/data/music/*.ogg
    ;;
eleventh)
    pick lincity 3 /usr/share/games/lincity-ng/music/default/*.ogg
    pick solarwolf 3 /usr/share/games/solarwolf/data/music/*
    pick pathological 2 /usr/share/games/pathological/music/*.ogg
    pick funnyboat 1 /usr/share/games/funnyboat/data/JDruid-Trip_on_the_Funny_Boat.ogg
    ;;
twelfth)
    pick bomberclone 6 /usr/share/games/bomberclone/music/*.xm /usr/share/games/bomberclone/music/*.mod
    ;;
thirteenth)
    pick njam 3 /usr/share/games/njam/data/*.xm /usr/share/games/njam/data/*.s3m
    pick ceferino 1 /usr/share/games/ceferino/music/*.xm
    pick pangzero 1 /usr/share/perl5/auto/share/dist/Games-PangZero/*.mp3
    ;;
fourteenth)
    pick pachi 5 /usr/share/pachi/music/*.s3m
    pick criticalmass 1 /usr/share/games/criticalmass/lg-criti.xm
    pick abe 2 /usr/share/games/abe/sounds/game.ogg /usr/share/games/abe/sounds/intro.ogg
    ;;
fifteenth)
    pick naev 8 /usr/share/naev/dat/snd/music/*.ogg
    pick freedink 5 /usr/share/games/dink/dink/Sound/*.ogg
    ;;
sixteenth)
    pick flare 8 /usr/share/games/flare/mods/fantasycore/music/*_theme.ogg
    pick powermanga 3 /usr/share/games/powermanga/sound/handheld_console/music_*.ogg
    ;;
seventeenth)
    pick torustrooper 4 /usr/share/games/torus-trooper/sounds/musics/*.ogg
    pick gunroar 4 /usr/share/games/gunroar/sounds/musics/*.ogg
    pick mucade 4 /usr/share/games/mu-cade/sounds/musics/*.ogg
    ;;
eighteenth)
    pick starfighter 6 /usr/share/starfighter/music/*.ogg
    pick enigma 6 /usr/share/games/enigma/music/game/*.ogg /usr/share/games/enigma/music/menu/*.ogg
    ;;
nineteenth)
    pick caveexpress 2 /usr/share/games/caveexpress/sounds/music-[0-9].ogg
    pick gigalomania 2 /usr/share/gigalomania/music/gamemusic.ogg /usr/share/gigalomania/music/mainscreen.ogg
    pick a7xpg 3 /usr/share/games/a7xpg/sounds/bgm*.ogg
    pick tuxfootball 1 /usr/share/games/tuxfootball/sound/titlemusic.ogg
    pick alienblaster 2 /usr/share/games/alienblaster/sound/intro.wav /usr/share/games/alienblaster/sound/playon.wav
    pick freeorion 1 /usr/share/games/freeorion/default/data/sound/artificial_intelligence_v3.ogg
    ;;
twentieth)
    pick glob2 3 /usr/share/games/glob2/data/zik/a[0-9].ogg
    pick lordsawar 4 /usr/share/games/lordsawar/music/{back1,battle,defeat,intro,victory}.ogg
    pick ironseed 5 /usr/share/games/ironseed/sound/*.MOD
    pick biniax2 4 /usr/share/games/biniax2/music/*.it
    pick tuxmath 3 /usr/share/tuxmath/sounds/0[0-9]_*.ogg
    ;;
twentyfirst)
    pick titanion 3 /usr/share/games/titanion/sounds/musics/ttn*.ogg
    pick parsec47 4 /usr/share/games/parsec47/sounds/ptn*.ogg
    pick rrootage 3 /usr/share/games/rrootage/sounds/stg_*.ogg
    pick tumiki 5 /usr/share/games/tumiki-fighters/sounds/{battle_over_the_junk_city,here_comes_a_gigantic_toy,just_over_the_horizon,panic_on_meadow,return_to_home}.ogg
    pick lugaru 5 /usr/share/games/lugaru/Sounds/Music*.ogg
    ;;
twentysecond)
    src="$out/.archives"
    mkdir -p "$src/mrrescue"
    unzip -o -q /usr/share/games/mrrescue/mrrescue.love 'data/sfx/*.ogg' -d "$src/mrrescue"
    pick mrrescue 5 $(ls "$src"/mrrescue/data/sfx/*.ogg | grep -v /victory.ogg)
    rm -r "$src"
    pick seahorse 4 /usr/share/games/seahorse-adventures/data/music/{1,3,5,title}.ogg
    pick pinball 3 /usr/share/games/pinball/professor/professor.ogg /usr/share/games/pinball/tux/{game,intro}.ogg
    pick openinvaders 4 /usr/share/open-invaders/*.mod
    pick teeworlds 1 /usr/share/games/teeworlds/data/audio/music_menu.wv
    ;;
twentythird)
    pick freecol 6 /usr/share/games/freecol/default/resources/music/default/*.ogg
    pick chromiumbsu 2 /usr/share/games/chromium-bsu/wav/music_*.wav
    ;;
twentyfourth)
    pick amoebax 8 $(ls /usr/share/games/amoebax/music/*.ogg | grep -v /Congratulations.ogg)
    pick tuxtype 5 /usr/share/tuxtype/sounds/{amidst_the_raindrops,chiptune2}.ogg /usr/share/tuxtype/sounds/game*.mod
    ;;
*) usage ;;
esac
echo "$(ls "$out"/*.wav | wc -l) recordings in $out"
