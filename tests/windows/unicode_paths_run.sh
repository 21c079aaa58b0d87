#!/usr/bin/env bash
# Unicode paths under Wine (usage: RUNNER PROGRAMS WORK): the host lies in a
# folder of Cyrillic, CJK and spaces, and MoxTraceCfg.ini names a log root
# and a file name of such characters, under the code pages 1252, 1251 and
# 932 (Wine takes the ANSI code page from the Unix locale, built here with
# localedef). An INI without a byte order mark is written in the code page
# with characters of that code page; one in UTF-8 or UTF-16 with a mark
# holds characters of every script. Each run must open the log at exactly
# the name given (Wine hands names to Linux as UTF-8) and nowhere else.
set -uo pipefail
runner=$1
programs=$2
work=$3

rm -rf "$work"
mkdir -p "$work/locales"
export LOCPATH=$work/locales
failures=0
# The Windows name of a Linux path: Wine's Z: drive is the root (winepath
# cuts a long path).
winpath() {
  local path=$1
  printf 'Z:%s' "${path//\//\\}"
}
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}

# Locale, code page for iconv, a root folder and a file name in that code page.
cases=(
  "en_US|CP1252|Café Jörnal|trâce ünïcode.log"
  "ru_RU|CP1251|журнал логи|видео журнал.log"
  "ja_JP|CP932|日本語 ログ|ビデオ 記録.log"
)
# Names of every script, for the INIs with a byte order mark.
wide_root="журнал 日本語 ログ"
wide_name="журнал видео ビデオ 記録.log"

for c in "${cases[@]}"; do
  IFS='|' read -r locale codepage plain_root plain_name <<<"$c"
  if ! localedef -i "$locale" -f UTF-8 "$LOCPATH/$locale.UTF-8" >/dev/null 2>&1 &&
     [[ ! -d $LOCPATH/$locale.UTF-8 ]]; then
    fail "no locale $locale.UTF-8"
    continue
  fi
  for kind in plain utf8bom utf16bom; do
    dir="$work/$locale/$kind/Моя Программа 日本語 フォルダ"
    mkdir -p "$dir"
    cp "$programs/log_writer.exe" "$programs/MoxTrace.dll" "$dir/"
    root_name=$wide_root
    file_name=$wide_name
    if [[ $kind == plain ]]; then
      root_name=$plain_root
      file_name=$plain_name
    fi
    root="$work/$locale/$kind/$root_name"
    text="[GLOBALINFO]"$'\r\n'"TraceFileRoot=$(winpath "$root")\\"$'\r\n'
    text+="[VIDEO_CODER_MODULE]"$'\r\n'"tracemode=open"$'\r\n'
    text+="tracefilename=$file_name"$'\r\n'
    ini="$dir/MoxTraceCfg.ini"
    case $kind in
      plain) printf '%s' "$text" | iconv -f UTF-8 -t "$codepage" >"$ini" ;;
      utf8bom) printf '\xEF\xBB\xBF%s' "$text" >"$ini" ;;
      utf16bom) { printf '\xFF\xFE'; printf '%s' "$text" | iconv -f UTF-8 -t UTF-16LE; } >"$ini" ;;
    esac
    out=$(LC_ALL=$locale.UTF-8 "$runner" "$dir/log_writer.exe" 2>&1)
    status=$?
    what="$locale ($codepage), $kind INI"
    if [[ $status -ne 0 ]]; then
      fail "$what: exit status $status: $out"
    elif [[ ! -s $root/$file_name ]]; then
      fail "$what: no log at $root/$file_name; found: $(find "$work/$locale/$kind" -newer "$ini" -type f)"
    elif [[ $(find "$work/$locale/$kind" -type f -newer "$ini" | wc -l) -ne 1 ]]; then
      fail "$what: more than the one log: $(find "$work/$locale/$kind" -newer "$ini" -type f)"
    else
      echo "ok   $what: $root_name/$file_name"
    fi
  done
done
# An executable path and a log root of more than 260 characters, which the
# classic form cannot name: both used whole, the root through the long form.
long="$work/long/$(printf 'п%.0s' {1..100})/$(printf 'd%.0s' {1..100})/$(printf '日%.0s' {1..60})"
mkdir -p "$long"
cp "$programs/log_writer.exe" "$programs/MoxTrace.dll" "$long/"
{
  printf '\xEF\xBB\xBF[GLOBALINFO]\r\nTraceFileRoot=%s\\\r\n' "$(winpath "$long")"
  printf '[VIDEO_CODER_MODULE]\r\ntracemode=open\r\ntracefilename=%s\r\n' "$wide_name"
} >"$long/MoxTraceCfg.ini"
out=$(LC_ALL=en_US.UTF-8 "$runner" "$long/log_writer.exe" 2>&1)
status=$?
if [[ $status -ne 0 || ! -s $long/$wide_name ]]; then
  fail "a path of ${#long} characters: exit status $status: $out"
else
  echo "ok   an executable path and a root of ${#long} characters"
fi
exit $((failures > 0))
