#!/bin/sh
# Fills a folder with the 23 built-in font names, each a link to a face of
# fonts-dejavu-core, for installer-pack -f or as "data/fonts" beside a
# program. Usage: link_fonts.sh folder
# (installer-pack takes the same faces itself when -f is left out; the table
# is kept in installer/pack/stand_in_fonts.cpp as well.)
set -e
out=$1
src=${DEJAVU_FOLDER:-/usr/share/fonts/truetype/dejavu}
[ -n "$out" ] || { echo "usage: $0 folder" >&2; exit 2; }
mkdir -p "$out"
# Each row: the face, then the file name the library loads (the rest of the
# line, so a name may hold blanks).
while read -r face name; do
    [ -f "$src/$face" ] || { echo "missing $src/$face (fonts-dejavu-core)" >&2; exit 1; }
    ln -sf "$src/$face" "$out/$name"
done <<'TABLE'
DejaVuSans-Bold.ttf            Achafexp.ttf
DejaVuSans-Oblique.ttf         Achafita.ttf
DejaVuSans-BoldOblique.ttf     Achaflft.ttf
DejaVuSans.ttf                 Achafont.ttf
DejaVuSansMono-Bold.ttf        Achafout.ttf
DejaVuSans-Bold.ttf            Achafsex.ttf
DejaVuSerif-Italic.ttf         HandScript.ttf
DejaVuSans-BoldOblique.ttf     BabelSans-BoldOblique.ttf
DejaVuSans-Bold.ttf            BabelSans-Bold.ttf
DejaVuSans-Oblique.ttf         BabelSans-Oblique.ttf
DejaVuSans.ttf                 BabelSans.ttf
DejaVuSerif-Bold.ttf           Impressed Metal.ttf
DejaVuSerif-Italic.ttf         WeekdaysRomanSlant.ttf
DejaVuSansMono-Oblique.ttf     whipsnap.ttf
DejaVuSerif-Bold.ttf           ZendaEmbossed.ttf
DejaVuSerif.ttf                zenda.ttf
DejaVuSansMono-BoldOblique.ttf ZenFraxFreestyleCondensed.ttf
DejaVuSansMono.ttf             ZenFrax.ttf
DejaVuSansMono.ttf             zxspectr.ttf
DejaVuSerif-Bold.ttf           LinLibertine_Bd-4.1.0.ttf
DejaVuSerif-BoldItalic.ttf     LinLibertine_BI-4.0.5.ttf
DejaVuSerif-Italic.ttf         LinLibertine_It-4.0.6.ttf
DejaVuSerif.ttf                LinLibertine_Re-4.4.1.ttf
TABLE
