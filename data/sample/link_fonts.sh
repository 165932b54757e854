#!/bin/sh
# Fills a folder with the 23 built-in font names, each a link to a face of
# fonts-dejavu-core, for installer-pack -f. Usage: link_fonts.sh folder
# (installer-pack takes the same faces itself when -f is left out; the table
# is kept in installer/pack/stand_in_fonts.cpp as well.)
set -e
out=$1
src=${DEJAVU_FOLDER:-/usr/share/fonts/truetype/dejavu}
[ -n "$out" ] || { echo "usage: $0 folder" >&2; exit 2; }
mkdir -p "$out"
while read -r name face; do
    [ -f "$src/$face" ] || { echo "missing $src/$face (fonts-dejavu-core)" >&2; exit 1; }
    ln -sf "$src/$face" "$out/$name"
done <<'TABLE'
Achafexp.ttf DejaVuSans-Bold.ttf
Achafita.ttf DejaVuSans-Oblique.ttf
Achaflft.ttf DejaVuSans-BoldOblique.ttf
Achafont.ttf DejaVuSans.ttf
Achafout.ttf DejaVuSansMono-Bold.ttf
Achafsex.ttf DejaVuSans-Bold.ttf
HandScript.ttf DejaVuSerif-Italic.ttf
BabelSans-BoldOblique.ttf DejaVuSans-BoldOblique.ttf
BabelSans-Bold.ttf DejaVuSans-Bold.ttf
BabelSans-Oblique.ttf DejaVuSans-Oblique.ttf
BabelSans.ttf DejaVuSans.ttf
Impressed_Metal.ttf DejaVuSerif-Bold.ttf
WeekdaysRomanSlant.ttf DejaVuSerif-Italic.ttf
whipsnap.ttf DejaVuSansMono-Oblique.ttf
ZendaEmbossed.ttf DejaVuSerif-Bold.ttf
zenda.ttf DejaVuSerif.ttf
ZenFraxFreestyleCondensed.ttf DejaVuSansMono-BoldOblique.ttf
ZenFrax.ttf DejaVuSansMono.ttf
zxspectr.ttf DejaVuSansMono.ttf
LinLibertine_Bd-4.1.0.ttf DejaVuSerif-Bold.ttf
LinLibertine_BI-4.0.5.ttf DejaVuSerif-BoldItalic.ttf
LinLibertine_It-4.0.6.ttf DejaVuSerif-Italic.ttf
LinLibertine_Re-4.4.1.ttf DejaVuSerif.ttf
TABLE
# One table name holds a blank.
mv "$out/Impressed_Metal.ttf" "$out/Impressed Metal.ttf"
