#!/usr/bin/env bash
# Makes the test films in the folder given (default: ./films): real files made by ffmpeg from
# generated pictures and tones, plus a few that are films in name only.
set -euo pipefail
out=${1:-films}
mkdir -p "$out"
cd "$out"

ff() { ffmpeg -nostdin -loglevel error -y "$@"; }

# Four coloured quadrants on a 4:3 picture: red, green / blue, yellow. Stretched over a 16:9
# screen each colour reaches its own corner; letter-boxing would leave the corners black.
quadrants="color=c=red:s=320x240:r=25[a];color=c=0x00ff00:s=320x240:r=25[b];\
color=c=blue:s=320x240:r=25[c];color=c=yellow:s=320x240:r=25[d];\
[a][b]hstack[top];[c][d]hstack[bottom];[top][bottom]vstack,format=yuv420p"

make() { # name, then ffmpeg arguments
  local name=$1; shift
  [ -s "$name" ] || ff "$@" "$name"
}

make quadrants.avi -filter_complex "$quadrants" -f lavfi -i sine=frequency=440:sample_rate=44100 -t 6 \
  -c:v mpeg4 -q:v 2 -c:a libmp3lame -b:a 96k
make short.avi -filter_complex "$quadrants" -f lavfi -i sine=frequency=440:sample_rate=44100 -t 1 \
  -c:v mpeg4 -q:v 2 -c:a libmp3lame -b:a 96k
# The same picture in the other kinds a classroom has: MPEG-2 program stream, WMV, H.264 MP4.
make quadrants.mpg -filter_complex "$quadrants" -f lavfi -i sine=frequency=440:sample_rate=44100 -t 4 \
  -c:v mpeg2video -q:v 2 -c:a mp2 -b:a 128k
# A second video stream, all white, after the picture's (as damage in an MPEG stream may seem to
# make): only the first is shown.
make two-pictures.mpg -filter_complex "$quadrants[picture];color=c=white:s=320x240:r=25,format=yuv420p[white]" \
  -f lavfi -i sine=frequency=440:sample_rate=44100 -map "[picture]" -map "[white]" -map 0:a -t 6 \
  -c:v mpeg2video -q:v 3 -c:a mp2 -b:a 128k
# As long as the AVI: the Windows side's sound tests play it.
make quadrants.wmv -filter_complex "$quadrants" -f lavfi -i sine=frequency=440:sample_rate=44100 -t 6 \
  -c:v wmv2 -q:v 2 -c:a wmav2 -b:a 64k
make quadrants.mp4 -filter_complex "$quadrants" -f lavfi -i sine=frequency=440:sample_rate=44100 -t 4 \
  -c:v libx264 -preset veryfast -pix_fmt yuv420p -c:a aac -b:a 64k
# The same without its sound, for a system with no sound output.
[ -s silent.mp4 ] || ff -i quadrants.mp4 -an -c copy silent.mp4
# The kinds that only Windows' Media Foundation plays of its own: H.264 in Matroska, VP9 in WebM;
# and an old Video for Windows codec that only its AVI device plays.
[ -s quadrants.mkv ] || ff -i quadrants.mp4 -c copy quadrants.mkv
make quadrants.webm -filter_complex "$quadrants" -f lavfi -i sine=frequency=440:sample_rate=44100 -t 4 \
  -c:v libvpx-vp9 -deadline realtime -cpu-used 8 -b:v 500k -c:a libopus -b:a 64k
make cinepak.avi -filter_complex "$quadrants" -f lavfi -i sine=frequency=440:sample_rate=44100 -t 3 \
  -c:v cinepak -c:a pcm_s16le
make film.mpg -f lavfi -i testsrc2=s=352x288:r=25 -f lavfi -i sine=frequency=440 -t 2 \
  -c:v mpeg2video -q:v 4 -c:a mp2 -b:a 128k
make film.wmv -f lavfi -i testsrc2=s=320x240:r=25 -f lavfi -i sine=frequency=440 -t 2 \
  -c:v wmv2 -q:v 4 -c:a wmav2 -b:a 64k
make film.mp4 -f lavfi -i testsrc2=s=320x240:r=25 -f lavfi -i sine=frequency=440 -t 2 \
  -c:v libx264 -preset veryfast -pix_fmt yuv420p -c:a aac -b:a 64k
# Each frame shows its number along the bottom eighth: an always-light cell, then bit k in cell
# k+1 (light = set); a red block in the top-left corner marks every frame.
cells=8
numbered="testsrc2=s=320x240:r=25,drawbox=x=0:y=0:w=iw/8:h=ih/8:color=red:t=fill,\
drawbox=x=0:y=ih*7/8:w=iw:h=ih/8:color=black:t=fill,drawbox=x=0:y=ih*7/8:w=iw/$cells:h=ih/8:color=white:t=fill"
for k in $(seq 0 $((cells - 2))); do
  numbered+=",drawbox=x=iw*$((k + 1))/$cells:y=ih*7/8:w=iw/$cells:h=ih/8:color=white:t=fill"
  numbered+=":enable='eq(mod(floor(n/pow(2\\,$k))\\,2)\\,1)'"
done
make numbered.avi -f lavfi -i "$numbered,format=yuv420p" -f lavfi -i sine=frequency=440 -t 4 \
  -c:v mpeg4 -q:v 2 -c:a libmp3lame -b:a 96k
make sound-only.mp3 -f lavfi -i sine=frequency=330:sample_rate=44100 -t 6 -c:a libmp3lame -b:a 96k
make sound-only.wav -f lavfi -i sine=frequency=330:sample_rate=44100 -t 6 -c:a pcm_s16le

# Films in name only.
[ -e garbage.avi ] || awk 'BEGIN { srand(7); for (i = 0; i < 65536; i++) printf "%c", int(rand() * 256) }' > garbage.avi
[ -e empty.avi ] || : > empty.avi
mkdir -p folder.avi
# A name with a space and letters beyond ASCII, as teachers name their films.
[ -e "mijn ĳsbeer.avi" ] || cp quadrants.avi "mijn ĳsbeer.avi"

# Films that are damaged or odd in their own ways.
make video-only.avi -filter_complex "$quadrants" -t 2 -c:v mpeg4 -q:v 2 -an
make one-frame.avi -filter_complex "$quadrants" -frames:v 1 -c:v mpeg4 -q:v 2 -an
make picture.png -filter_complex "$quadrants" -frames:v 1
[ -e picture.wmv ] || cp picture.png picture.wmv
[ -e mp4-named.avi ] || cp film.mp4 mp4-named.avi
[ -e truncated.mp4 ] || head -c $(( $(stat -c %s film.mp4) * 6 / 10 )) film.mp4 > truncated.mp4
[ -e truncated.avi ] || head -c $(( $(stat -c %s quadrants.avi) / 2 )) quadrants.avi > truncated.avi
if [ ! -e broken-middle.avi ]; then
  cp quadrants.avi broken-middle.avi
  awk 'BEGIN { srand(11); for (i = 0; i < 20000; i++) printf "%c", int(rand() * 256) }' |
    dd of=broken-middle.avi bs=1 seek=$(( $(stat -c %s quadrants.avi) / 2 )) conv=notrunc status=none
fi
[ -e text.wmv ] || printf 'Dit is geen film.\nAlleen tekst.\n' > text.wmv

# Films whose container opens but whose picture never decodes, and one whose picture decodes only
# after a damaged start; made from generated films with the shell's own tools.
make film.mkv -f lavfi -i testsrc2=s=320x240:r=25 -f lavfi -i sine=frequency=440 -t 2 \
  -c:v libx264 -preset veryfast -pix_fmt yuv420p -c:a aac -b:a 64k
# One keyframe at the start, then only pictures that build on it.
make film.webm -f lavfi -i testsrc2=s=320x240:r=25 -f lavfi -i sine=frequency=440 -t 2 \
  -c:v libvpx -b:v 300k -g 250 -c:a libvorbis
# A keyframe every second.
make groups.mp4 -filter_complex "$quadrants" -f lavfi -i sine=frequency=440:sample_rate=44100 -t 4 \
  -c:v libx264 -preset veryfast -pix_fmt yuv420p -g 25 -c:a aac -b:a 64k
make moov-first.mp4 -i film.mp4 -c copy -movflags +faststart

# DVD-sized, with a sequence header every half second (the end-to-end tests damage some of them).
make dvd.mpg -f lavfi -i testsrc2=s=720x576:r=25 -f lavfi -i sine=frequency=440 -t 6 \
  -c:v mpeg2video -q:v 4 -c:a mp2 -b:a 128k

# The offset of the first match of a byte pattern (Perl syntax).
offset_of() { LC_ALL=C grep -obUaP -m1 "(?s)$1" "$2" | head -1 | cut -d: -f1; }
# H.264's parameter sets as MP4 and MKV keep them: one sequence parameter set, then the set.
sps_of() { echo $(( $(offset_of '\xff\xe1..\x67' "$1") + 4 )); }
zero_range() { dd if=/dev/zero of="$1" bs=1 seek="$2" count="$3" conv=notrunc status=none; }
flip_bytes() { # file, offset, count: every bit of each byte turned over
  local file=$1 at=$2 count=$3 byte i=0
  for byte in $(od -An -tu1 -j "$at" -N "$count" "$file"); do
    # shellcheck disable=SC2059
    printf "$(printf '\\%03o' $((byte ^ 255)))" | dd of="$file" bs=1 seek=$((at + i)) conv=notrunc status=none
    i=$((i + 1))
  done
}
damage() { # name, source, then the damage: a function given the copy
  local name=$1 source=$2; shift 2
  [ -s "$name" ] && return
  cp "$source" "$name.part"
  "$@" "$name.part"
  mv "$name.part" "$name"
}
sps_flipped() { flip_bytes "$1" $(( $(sps_of "$1") + 4 )) 4; }
avcc_zeroed() { zero_range "$1" $(( $(sps_of "$1") - 8 )) 24; }
clusters_zeroed() { # from the first cluster to three quarters of the file
  local first; first=$(offset_of '\x1f\x43\xb6\x75' "$1")
  zero_range "$1" "$first" $(( $(stat -c %s "$1") * 3 / 4 - first ))
}
first_second_zeroed() { # the first quarter of the film's data: its first group of pictures
  local data; data=$(( $(offset_of 'mdat' "$1") + 4 ))
  zero_range "$1" "$data" $(( ($(stat -c %s "$1") - data) / 4 ))
}
damage sps-flipped.mp4 film.mp4 sps_flipped
damage sps-flipped.mkv film.mkv sps_flipped
damage avcc-zeroed.mp4 film.mp4 avcc_zeroed
damage clusters-zeroed.webm film.webm clusters_zeroed
damage first-second-lost.mp4 groups.mp4 first_second_zeroed
[ -e head-only.mkv ] || head -c 1024 film.mkv > head-only.mkv
# A Matroska header with another film's body glued on where its clusters would begin: an AVI's
# from its chunk list on, and an MKV's clusters after a WebM header. Some players wait on such a
# film for good.
glued() { # name, header's film, body's film, the body's first bytes
  [ -s "$1" ] && return
  { head -c "$(offset_of '\x1f\x43\xb6\x75' "$2")" "$2"; tail -c +$(( $(offset_of "$4" "$3") + 1 )) "$3"; } > "$1"
}
glued mkv-head-avi-body.mkv film.mkv quadrants.avi 'movi'
glued webm-head-mkv-body.webm film.webm film.mkv '\x1f\x43\xb6\x75'
# An MP4's header with a WMV's body after it, where the MP4's own data would be.
if [ ! -e mp4-head-wmv-body.mp4 ]; then
  wmv_header=$(od -An -tu8 -j16 -N8 film.wmv | tr -d ' ')
  { head -c $(( $(offset_of 'mdat' moov-first.mp4) + 4 )) moov-first.mp4; tail -c +$((wmv_header + 1)) film.wmv; } \
    > mp4-head-wmv-body.mp4
fi
