#!/usr/bin/env bash
# Makes the Wine prefix that the Windows programs and their tests run in
# (never the user's home): scripts/wine-prefix.sh FOLDER. Offline, no display
# needed; does nothing when the prefix is there already.
#  - Wine's own TrueType fonts go into its Fonts folder (else the caption
#    buttons draw as letters);
#  - SimSun and the dialog's faces are mapped to WenQuanYi Micro Hei (else
#    Chinese shows as boxes), the input boxes' Kai face to AR PL UKai, and
#    the caption and dialog fonts link to WenQuanYi for Chinese.
set -euo pipefail
prefix=$(realpath -m "$1")
[ -f "$prefix/.quelvo-ready" ] && exit 0
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
mkdir -p "$prefix"
wineboot -i >/dev/null 2>&1
cp /usr/share/wine/fonts/*.ttf "$prefix/drive_c/windows/Fonts/"
cp /usr/share/fonts/truetype/wqy/wqy-microhei.ttc "$prefix/drive_c/windows/Fonts/"
cp /usr/share/fonts/truetype/arphic/ukai.ttc "$prefix/drive_c/windows/Fonts/" 2>/dev/null || true
# The links are lists of strings (REG_MULTI_SZ): "wqy-microhei.ttc,WenQuanYi
# Micro Hei" in UTF-16, as hex.
link=77,00,71,00,79,00,2d,00,6d,00,69,00,63,00,72,00,6f,00,68,00,65,00,69,00,2e,00,74,00,74,00,63,00,2c,00,57,00,65,00,6e,00,51,00,75,00,61,00,6e,00,59,00,69,00,20,00,4d,00,69,00,63,00,72,00,6f,00,20,00,48,00,65,00,69,00,00,00,00,00
# regedit reads a version-5 file as UTF-16: the Chinese face names need it.
iconv -f UTF-8 -t UTF-16 > "$prefix/quelvo-fonts.reg" <<REG
Windows Registry Editor Version 5.00

[HKEY_CURRENT_USER\Software\Wine\Fonts\Replacements]
"SimSun"="WenQuanYi Micro Hei"
"NSimSun"="WenQuanYi Micro Hei"
"宋体"="WenQuanYi Micro Hei"
"Microsoft YaHei"="WenQuanYi Micro Hei"
"华文楷体"="AR PL UKai CN"
"STKaiti"="AR PL UKai CN"

[HKEY_LOCAL_MACHINE\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink]
"Tahoma"=hex(7):$link
"Tahoma Bold"=hex(7):$link
"MS Shell Dlg"=hex(7):$link
"MS Shell Dlg 2"=hex(7):$link
REG
wine regedit /S "$prefix/quelvo-fonts.reg" >/dev/null 2>&1
wineserver -w
touch "$prefix/.quelvo-ready"
